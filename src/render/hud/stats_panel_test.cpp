// The top-right stats panel: what it shows for the followed ship, the own pilot and the free
// camera, and the fading reward flash.
#include <gtest/gtest.h>

#include <limits>

#include "platform/text.h"
#include "render/hud/hud_fixture_test.h"

namespace render::hudtest {
namespace {

// With no ship to follow, drawStatsPanel returns before its first draw call, so the scoreboard at
// its end is skipped as well.
TEST(StatsPanel, NothingWithoutAFollowedShip) {
  Scene s;
  EXPECT_TRUE(s.draw([&](auto& d) { s.g.drawStatsPanel(d); }).empty());
}

TEST(StatsPanel, FollowedShipOwnPilotAndTheStripInTheTeamColour) {
  Scene s;
  snapshot::Ship& me = s.addShip(1, "Ace", 1234.5);
  // A 3-4-5 triangle: sqrt(30² + 40²) is exactly 50, so the speed line needs no rounding.
  me.Vel = {30, 40};
  me.Bounty = 17;
  me.Exp = 250;
  s.draw([&](auto& d) { s.g.drawStatsPanel(d); });
  const auto rects = s.calls(CallOp::FillRect);
  ASSERT_GE(rects.size(), 2u);
  // Calls are kept in draw order: the panel's fill comes first, then the 3 px strip over its left
  // edge.
  EXPECT_EQ(rects[0].Args, (std::vector<float>{1066, 10, 200, 102}));
  EXPECT_EQ(rects[0].Col, (Color{8, 10, 22, 185}));
  EXPECT_EQ(rects[1].Args, (std::vector<float>{1066, 10, 3, 102}));
  EXPECT_EQ(rects[1].Col, (Color{102, 191, 255, 255})) << "freq 0";
  const auto border = s.calls(CallOp::StrokeRect);
  ASSERT_FALSE(border.empty());
  EXPECT_EQ(border[0].Args, (std::vector<float>{1066, 10, 200, 102, 1.5f}));
  EXPECT_FALSE(border[0].AntiAlias);

  // Debug texts are placed by their top-left corner.
  const int asc = platform::DebugFace().Ascent();
  // "%5.0f" pads each number to five columns. The energy 1234.5 is an exact tie and rounds to the
  // even 1234.
  EXPECT_TRUE(textAt(s.text("ENERGY   1234/ 1500"), 1074, 18 + asc, Color{255, 255, 255, 255}));
  EXPECT_TRUE(textAt(s.text("SPEED      50 px/s"), 1074, 36 + asc, Color{255, 255, 255, 255}));
  EXPECT_TRUE(textAt(s.text("BOUNTY  17"), 1074, 54 + asc, Color{255, 255, 255, 255}));
  EXPECT_TRUE(textAt(s.text("EXP     250"), 1074, 82, Color{205, 212, 236, 255}));
  // Credits go through the coin text, one character at a time: "CREDITS " then the coin.
  EXPECT_TRUE(textAt(s.text("C"), 1074, 100, Color{205, 212, 236, 255}));
  EXPECT_NE(s.text("0"), nullptr) << "no client: no money";
}

TEST(StatsPanel, FreeCameraAndTheRewardFlashAtHalfItsTime) {
  Scene s;
  s.addShip(1, "Ace");
  s.g.gainExp = 40;
  s.g.gainMoney = 120;
  // The flash fades over 5 seconds, so 2.5 left gives k = 0.5. Each channel, alpha included, is
  // halved and cut to a whole number: 205 becomes 102 and 255 becomes 127.
  s.g.gainTimer = 2.5;
  s.draw([&](auto& d) { s.g.drawStatsPanel(d); });
  EXPECT_TRUE(textAt(s.text("+40"), 1190, 82, Color{102, 106, 118, 127}));
  EXPECT_TRUE(textAt(s.text("+"), 1190, 100, Color{102, 106, 118, 127}));

  // The gains and the timer stay as they were, so only the free camera can account for the missing
  // flash below.
  s.g.freeCam = true;
  s.draw([&](auto& d) { s.g.drawStatsPanel(d); });
  EXPECT_EQ(s.calls(CallOp::FillRect)[1].Col, (Color{140, 146, 184, 255}));
  EXPECT_TRUE(textAt(s.text("FREE SPECTATE"), 1074, 30, Color{150, 200, 255, 255}));
  EXPECT_TRUE(textAt(s.text("Arrows pan / Shift fast"), 1074, 50, Color{150, 158, 188, 255}));
  EXPECT_EQ(textStarting(s, "ENERGY"), "");
  EXPECT_EQ(s.text("+40"), nullptr) << "no reward flash in free camera";
  EXPECT_NE(s.text("EXP     0"), nullptr);
}

// The order of arguments in std::max(0.0, Energy) matters: a comparison with NaN is false, so the
// first argument, 0.0, is what gets printed. The infinite maximum reaches the formatter unchanged,
// and the test asks only that the line is drawn.
TEST(StatsPanel, ShipValuesFromTheNetworkThatAreNotNumbersStillDraw) {
  Scene s;
  snapshot::Ship& me = s.addShip(1, "Ace", std::numeric_limits<double>::quiet_NaN());
  me.Stats.MaxEnergy = std::numeric_limits<double>::infinity();
  s.draw([&](auto& d) { s.g.drawStatsPanel(d); });
  EXPECT_NE(textStarting(s, "ENERGY"), "");
}

}  // namespace
}  // namespace render::hudtest
