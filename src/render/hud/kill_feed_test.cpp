// The kill feed: lines from the top down, each fading in its last 1.2 s from its own alpha.
#include <gtest/gtest.h>

#include "render/hud/hud_fixture_test.h"

namespace render::hudtest {
namespace {

TEST(KillFeed, LinesDownwardsAndFading) {
  Scene s;
  s.g.killFeed = {
      killMsg{"a destroyed b", 5.5, Color{255, 210, 140, 255}},
      killMsg{"You destroyed c", 0.6, Color{102, 191, 255, 255}},
      killMsg{"d was destroyed", 1.2, Color{255, 210, 140, 200}},
      killMsg{"e was destroyed", 0.3, Color{255, 210, 140, 200}},
  };
  s.draw([&](auto& d) { s.g.drawKillFeed(d); });
  const auto t = s.calls(CallOp::DrawText);
  ASSERT_EQ(t.size(), 4u);
  EXPECT_TRUE(textAt(&t[0], 18, 240, Color{255, 210, 140, 255}));
  EXPECT_TRUE(textAt(&t[1], 18, 262, Color{51, 95, 127, 127})) << "premultiplied";
  EXPECT_TRUE(textAt(&t[2], 18, 284, Color{200, 165, 110, 200})) << "fading starts below 1.2 s";
  EXPECT_TRUE(textAt(&t[3], 18, 306, Color{50, 41, 27, 50}));
}

}  // namespace
}  // namespace render::hudtest
