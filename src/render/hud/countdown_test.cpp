// The respawn countdown over the destroyed own ship, and the performance overlay.
#include <gtest/gtest.h>

#include "render/hud/hud_fixture_test.h"

namespace render::hudtest {
namespace {

// Runs single HUD drawing methods on a small scene and checks the recorded draw calls for exact
// text, place and colour. The scene lives through a whole test and each draw is judged on its own
// calls, so a field set for one check still holds in the next. Expected text positions come from 7
// pixels a character.
TEST(RespawnCountdown, OnlyForTheDestroyedOwnShipThatComesBack) {
  Scene s;
  snapshot::Ship& me = s.addShip(1, "me");
  me.Alive = false;
  me.RespawnTimer = 2.26;
  s.g.camX = 0.5;
  s.draw([&](auto& d) { s.g.drawRespawnCountdown(d); });
  EXPECT_EQ(s.texts(), (std::vector<std::string>{"2.3"}));
  // Three characters are 21 pixels wide, so the centred text starts 10 left of 999.
  EXPECT_TRUE(textAt(s.text("2.3"), 999 - 10, 800, Color{235, 240, 255, 255}));

  s.g.deathKiller = "Vega";
  me.RespawnTimer = -1;
  s.draw([&](auto& d) { s.g.drawRespawnCountdown(d); });
  // 17 characters make 119 pixels, half of which is 59; a negative timer shows as 0.0.
  EXPECT_TRUE(textAt(s.text("Destroyed by Vega"), 999 - 59, 782, Color{235, 150, 140, 255}));
  EXPECT_NE(s.text("0.0"), nullptr);

  me.Benched = true;  // out of an elimination round
  // deathKiller is still set here, so the killer line must vanish too.
  EXPECT_TRUE(s.draw([&](auto& d) { s.g.drawRespawnCountdown(d); }).empty());
  me.Benched = false;
  me.Alive = true;
  EXPECT_TRUE(s.draw([&](auto& d) { s.g.drawRespawnCountdown(d); }).empty());
}

TEST(PerfOverlay, PanelAndLines) {
  Scene s;
  s.addShip(1, "me");
  s.addShip(2, "dead").Alive = false;
  s.w.Bullets.resize(3);
  s.g.parts.resize(5);
  s.g.updateMs = 1.234;
  s.draw([&](auto& d) { s.g.drawStats(d, 2.5006789); });
  EXPECT_DOUBLE_EQ(s.g.drawMs, 2.5);
  const auto fill = s.calls(CallOp::FillRect);
  ASSERT_EQ(fill.size(), 1u);
  // The HUD golden test blanks the area two pixels inside this rectangle, so moving or resizing
  // the panel means changing that area as well.
  EXPECT_EQ(fill[0].Args, (std::vector<float>{8, 600, 232, 92}));
  EXPECT_EQ(fill[0].Col, (Color{8, 10, 22, 210}));
  const auto t = s.calls(CallOp::DrawText);
  ASSERT_EQ(t.size(), 5u);
  // The rate depends on the run, so just its prefix is compared.
  EXPECT_TRUE(t[0].Text.starts_with("FPS ")) << t[0].Text;
  EXPECT_TRUE(textAt(&t[0], 14, 614, Color{180, 230, 180, 255}));
  EXPECT_EQ(t[1].Text, "update  1.23 ms (sim+fx)");
  EXPECT_EQ(t[2].Text, "draw    2.50 ms");
  EXPECT_EQ(t[3].Text, "ships 1/2  bullets 3");
  EXPECT_TRUE(textAt(&t[4], 14, 678, Color{180, 230, 180, 255}));
  EXPECT_EQ(t[4].Text, "parts 5  debris 0");
  EXPECT_EQ(t[4].Face, "7x13");
}

}  // namespace
}  // namespace render::hudtest
