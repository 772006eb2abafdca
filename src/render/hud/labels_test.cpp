// Energy numbers under ships (colour by fraction, which ships get one) and the safety label.
#include <gtest/gtest.h>

#include "render/hud/hud_fixture_test.h"

namespace render::hudtest {
namespace {

const Color kRed{220, 50, 50, 235}, kYellow{220, 190, 40, 235}, kBlue{80, 165, 255, 235};

TEST(EnergyLabel, ColourByFractionAndPlacement) {
  // The limits are strict: 130 of 1000 is exactly 0.13 and already yellow, 250 of 1000 is already
  // blue. Negative energy is clamped to 0, and 249.9 is truncated, not rounded.
  const struct {
    double energy, max;
    std::string text;
    Color col;
  } cases[] = {
      {120, 1000, "120", kRed},  {130, 1000, "130", kYellow}, {249.9, 1000, "249", kYellow},
      {250, 1000, "250", kBlue}, {-5, 1000, "0", kRed},       {500, 0, "500", kRed},  // no maximum: red
  };
  for (const auto& c : cases) {
    Scene s;
    snapshot::Ship& me = s.addShip(1, "me", c.energy);
    // Set after addShip, which gives every ship a maximum of 1500.
    me.Stats.MaxEnergy = c.max;
    me.Pos = {100.7, 200.9};
    s.g.camX = 0.5;
    s.g.camY = 0.5;
    s.draw([&](auto& d) { s.g.drawEnergyLabel(d); });
    // Half the width rounds down: "120" is 21 pixels wide, so its x is 100 - 10 = 90.
    const int w = 7 * static_cast<int>(c.text.size());
    // x = int(100.2) - width/2, baseline int(200.4 + 14) + 14
    EXPECT_TRUE(textAt(s.text(c.text), 100 - w / 2, 228, c.col)) << c.energy << "/" << c.max;
  }
}

TEST(EnergyLabel, WhichShipsGetANumber) {
  // Each ship has its own energy, so the number drawn tells which ship it belongs to.
  Scene s;
  s.addShip(1, "me", 1000);
  s.addShip(2, "near", 1001).Pos = {1100, 800};
  s.addShip(3, "far", 1002).Pos = {3900, 2900};  // off screen
  s.addShip(4, "dead", 1003).Alive = false;

  s.draw([&](auto& d) { s.g.drawEnergyLabel(d); });
  EXPECT_EQ(s.texts(), (std::vector<std::string>{"1000"})) << "only the followed ship";

  // The followed ship is drawn first and skipped in the scanner's loop, so 1000 appears once.
  s.ship(1).Loadout.EnergyScanner = true;
  s.draw([&](auto& d) { s.g.drawEnergyLabel(d); });
  EXPECT_EQ(s.texts(), (std::vector<std::string>{"1000", "1001", "1002"})) << "scanner: every live ship";

  s.g.controlledID = 0;  // spectating: the scanner is the flown ship's
  s.draw([&](auto& d) { s.g.drawEnergyLabel(d); });
  EXPECT_EQ(s.texts(), (std::vector<std::string>{"1000"}));

  // Free camera takes its own branch, without the scanner. Ship 3 lands at (3500, 2600) in the
  // view, far outside 1280 x 720.
  s.g.freeCam = true;  // every live ship on screen
  s.g.camX = 400;
  s.g.camY = 300;
  s.draw([&](auto& d) { s.g.drawEnergyLabel(d); });
  EXPECT_EQ(s.texts(), (std::vector<std::string>{"1000", "1001"}));
}

TEST(SafetyLabel, OnlyTheFlownShipInAZone) {
  Scene s;
  s.g.mapInfo.SafeZone = {900, 700, 200, 200};
  s.addShip(1, "me");
  // Same position as ship 1, so only the ID can make the answer differ.
  s.addShip(2, "other");
  snapshot::Ship& me = s.ship(1);
  EXPECT_TRUE(s.g.showsSafetyLabel(me));
  EXPECT_FALSE(s.g.showsSafetyLabel(s.ship(2))) << "not flown";
  // drawSafetyLabel tests nothing itself; showsSafetyLabel holds the conditions.
  s.draw([&](auto& d) { s.g.drawSafetyLabel(d, me); });
  EXPECT_TRUE(textAt(s.text("SAFETY ZONE"), 1000 - 38, 800 - 14 - 12, Color{90, 235, 130, 235}));
  me.Pos = {1200, 800};
  EXPECT_FALSE(s.g.showsSafetyLabel(me)) << "outside the zone";
  // Back in the zone, so only Alive can turn the label off.
  me.Pos = {1000, 800};
  me.Alive = false;
  EXPECT_FALSE(s.g.showsSafetyLabel(me));
}

}  // namespace
}  // namespace render::hudtest
