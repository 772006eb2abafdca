// The energy bar, its ticks and colours at 1,500 maximum energy, the low-energy vignette and the
// hint lines.
#include <gtest/gtest.h>

#include <limits>

#include "render/hud/hud_fixture_test.h"

namespace render::hudtest {
namespace {

// Draws the whole HUD for ships with chosen energy and maximum, then picks the bar, ticks,
// vignette and hints out of the recorded calls by colour, position or text. The stats panel is
// drawn in the same pass, so rectangles and lines have to be told apart before they are checked.
// Expected numbers assume a 1280 x 720 view.
const Color kHealthy{90, 220, 140, 255}, kLow{220, 70, 70, 255};

// At this maximum the bar is 510 pixels long, 0.34 a point of energy, and centred on 640, so it
// starts at 385.
TEST(EnergyBar, FillByEnergyAtFifteenHundredMaximum) {
  const struct {
    double energy;
    bool filled;
    float width;
    Color col;
    // Strength grows from zero at a quarter of the maximum and is skipped up to 0.01: 374.9 gives
    // about 0.0002, while 360 gives at least 0.02 even at the dimmest point of the pulse.
    bool vignette;
  } cases[] = {
      {1500, true, 510, kHealthy, false},
      {750, true, 255, kHealthy, false},
      {375, true, 127.5f, kHealthy, false},  // exactly a quarter is still green
      {374.9, true, static_cast<float>(0.34 * 374.9), kLow, false},  // red; the vignette still too faint
      {360, true, static_cast<float>(0.34 * 360), kLow, true},
      {10, true, 3.4f, kLow, true},
      {0, false, 0, {}, true},
      {-20, false, 0, {}, true},
  };
  for (const auto& c : cases) {
    Scene s;
    s.addShip(1, "me", c.energy);
    s.draw([&](auto& d) { s.g.drawHUD(d); });
    const auto rects = s.calls(CallOp::FillRect);
    ASSERT_GE(rects.size(), 1u);
    EXPECT_EQ(rects[0].Args, (std::vector<float>{382, 7, 516, 26})) << c.energy;
    EXPECT_EQ(rects[0].Col, (Color{30, 32, 46, 255}));
    // With no energy the bar has no fill and the next rectangle belongs to the stats panel, so the
    // left edge decides whether this one is the fill.
    const bool filled = rects.size() > 1 && rects[1].Args[0] == 385;
    ASSERT_EQ(filled, c.filled) << c.energy;
    if (filled) {
      EXPECT_EQ(rects[1].Args, (std::vector<float>{385, 10, c.width, 20})) << c.energy;
      EXPECT_EQ(rects[1].Col, c.col) << c.energy;
      EXPECT_FALSE(rects[1].AntiAlias);
    }
    std::vector<float> ticks;
    for (const Call& l : s.calls(CallOp::StrokeLine)) {
      if (!(l.Col == Color{0, 0, 0, 90})) continue;  // the credit coin of the stats panel
      EXPECT_FALSE(l.AntiAlias);
      EXPECT_EQ(l.Args[1], 12);
      EXPECT_EQ(l.Args[3], 28);
      ticks.push_back(l.Args[0]);
    }
    // The first tick is at 385 + 0.34 * 250 = 470 and the rest follow 85 apart. 1500 gets none,
    // because a tick must lie below the maximum.
    EXPECT_EQ(ticks, (std::vector<float>{470, 555, 640, 725, 810})) << "250 ... 1250";
    EXPECT_EQ(s.calls(CallOp::DrawImage).size(), c.vignette ? 1u : 0u) << c.energy;
  }
}

TEST(EnergyBar, VignetteOnlyWhileFlyingAndStretchedOverTheView) {
  Scene s;
  s.addShip(1, "me", 0);
  s.g.tick = 0;
  s.draw([&](auto& d) { s.g.drawHUD(d); });
  const auto img = s.calls(CallOp::DrawImage);
  ASSERT_EQ(img.size(), 1u);
  EXPECT_FLOAT_EQ(img[0].ImageOpts.Geo.A, 8);
  EXPECT_FLOAT_EQ(img[0].ImageOpts.Geo.D, 4.5);
  // Zero energy makes the strength factor 0.25 * 4 = 1, and tick 0 makes the sine zero, which
  // leaves 0.82 * 0.85. Red is scaled like alpha because image colours are premultiplied.
  EXPECT_FLOAT_EQ(img[0].ImageOpts.Scale.A, 0.82f * 0.85f);
  EXPECT_FLOAT_EQ(img[0].ImageOpts.Scale.R, 0.82f * 0.85f);
  EXPECT_EQ(img[0].ImageOpts.Filtering, platform::Filter::Linear);

  s.g.controlledID = 0;  // spectating the own ship
  s.draw([&](auto& d) { s.g.drawHUD(d); });
  EXPECT_TRUE(s.calls(CallOp::DrawImage).empty());
}

TEST(EnergyBar, HintLines) {
  Scene s;
  s.addShip(1, "me");
  s.draw([&](auto& d) { s.g.drawHUD(d); });
  EXPECT_NE(s.text("WASD fly   SPACE guns   TAB bomb   / mine   SHIFT afterburner   ESC menu"), nullptr);
  s.g.hideHints = true;
  s.draw([&](auto& d) { s.g.drawHUD(d); });
  EXPECT_EQ(textStarting(s, "WASD"), "");

  // Spectating keeps its line even with hints hidden.
  s.addShip(2, "").Name = "bot";
  // hideHints is still true from above, and stays so until the free camera has been checked with
  // it.
  s.g.controlledID = 0;
  s.g.focusID = 2;
  s.draw([&](auto& d) { s.g.drawHUD(d); });
  const std::string spec = "SPECTATING bot   ESC menu";
  const Call* c = s.text(spec);
  ASSERT_NE(c, nullptr);
  // The hint is centred by textW: 25 characters count as 175 pixels, so it starts at 640 - 87 =
  // 553.
  EXPECT_EQ(c->Args[0], 640 - 7 * static_cast<int>(spec.size()) / 2);
  EXPECT_EQ(c->Face, "6x13");

  // The free camera branch comes before the followed ship is looked up, so focusID no longer
  // matters.
  s.g.freeCam = true;
  s.draw([&](auto& d) { s.g.drawHUD(d); });
  EXPECT_EQ(textStarting(s, "FREE SPECTATE "), "") << "hidden with the hints";
  s.g.hideHints = false;
  s.draw([&](auto& d) { s.g.drawHUD(d); });
  EXPECT_NE(s.text("FREE SPECTATE    Arrows pan    SHIFT faster    ESC menu"), nullptr);
  EXPECT_EQ(s.calls(CallOp::FillRect)[0].Args[0], 1066) << "no bar in free camera, only the stats panel";
}

TEST(EnergyBar, NothingWithoutAFollowedShip) {
  Scene s;
  EXPECT_TRUE(s.draw([&](auto& d) { s.g.drawHUD(d); }).empty());
}

TEST(EnergyBar, HugeOrBrokenMaximumsFromTheNetworkStayBounded) {
  // Infinity and NaN count as a maximum of 1, which the first tick at 250 already exceeds. 1e300
  // shrinks the scale until ticks would be less than 4 pixels apart, which turns them off.
  for (double max : {1e300, std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN()}) {
    Scene s;
    s.addShip(1, "me", 1e300).Stats.MaxEnergy = max;
    s.draw([&](auto& d) { s.g.drawHUD(d); });
    size_t ticks = 0;
    for (const Call& l : s.calls(CallOp::StrokeLine)) ticks += l.Col == Color{0, 0, 0, 90};
    EXPECT_LE(ticks, 100u) << max;
  }
}

}  // namespace
}  // namespace render::hudtest
