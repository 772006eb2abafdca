/*
 * Checks how property texts become numbers and how those numbers become modifiers for each
 * category. PropNum feeds single raw texts to propNum; the other tests pass small property maps to
 * modsFor and read back the fields. The maps mix ordinary values with ones that are clamped,
 * truncated or foreign to the category, so one call covers several rules.
 */
#include "items/mods.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace items {
namespace {

TEST(Mods, PropNum) {
  // Raw JSON value text -> number read (NaN marks "not found").
  const double none = std::numeric_limits<double>::quiet_NaN();
  // raw is JSON text as a dump would give it, so a string value carries its own quotes inside the
  // C++ literal.
  const struct {
    const char* raw;
    double want;
  } cases[] = {
      {"33", 33},         {"\"33\"", 33},   {"\"=33\"", 33},  {"\"=-21\"", -21}, {"-5", -5},
      {"0.5", 0.5},       {"1e+20", 1e20},  {"\"+2.5E1\"", 25}, {"\".5\"", 0.5},  {"\"==3\"", none},
      {"\"abc\"", none},  {"\"\"", none},   {"\"=\"", none},  {"true", none},    {"null", none},
      {"[1]", none},      {"\"inf\"", none}, {"\"nan\"", none}, {"\"0x10\"", none}, {"\"1e999\"", none},
      {"\" 3\"", none},   {"\"3 \"", none}, {"\"1e\"", none},
  };
  for (const auto& c : cases) {
    const PropMap props{{"k", c.raw}};
    const auto got = propNum(props, "k");
    // NaN compares unequal even to itself, so the marker has to be tested with isnan.
    if (std::isnan(c.want)) {
      EXPECT_FALSE(got.has_value()) << c.raw;
    } else {
      // ASSERT, not EXPECT: it leaves the test on failure, before the line below reads an empty
      // optional.
      ASSERT_TRUE(got.has_value()) << c.raw;
      EXPECT_EQ(*got, c.want) << c.raw;
    }
  }
  EXPECT_FALSE(propNum({}, "k").has_value());
}

TEST(Mods, GunKeys) {
  Mods m = modsFor("Gun", {{"gunlevel", "7"}, {"bulletdelay", "\"=400\""}, {"bulletenergy", "26"},
                           {"multifire", "1"}, {"multidelay", "1"}, {"multienergy", "31"}, {"speed", "5"},
                           {"bulletdelaypct", "-5"}, {"mapzoom", "2.9"}});
  EXPECT_EQ(m.GunLevel, 3);
  EXPECT_EQ(m.FireCooldown, 4.0);  // no clamp at this point
  EXPECT_EQ(m.FireEnergyAbs, 26);
  EXPECT_EQ(m.Multifire, 1);
  // 1 / 100 = 0.01, raised to the lower bound of 0.03.
  EXPECT_EQ(m.MultifireCooldown, 0.03);
  EXPECT_EQ(m.MultiEnergyAbs, 31);
  EXPECT_EQ(m.SpeedPts, 0);  // stat points are not a gun's
  EXPECT_EQ(m.GunDelayPct, -5);
  EXPECT_EQ(m.MapZoomPts, 2);
  // Without a positive bounce the gun's bullets stop at walls; with one they never stop.
  EXPECT_EQ(m.BulletBounces, 0);
  EXPECT_FALSE(m.InfiniteBounce);
  m = modsFor("Gun", {{"bounce", "1"}, {"gunlevel", "0"}});
  EXPECT_TRUE(m.InfiniteBounce);
  EXPECT_EQ(m.BulletBounces, -1);
  // A present level of 0 is clamped up to 1; leaving the key out would keep 0.
  EXPECT_EQ(m.GunLevel, 1);
  EXPECT_EQ(modsFor("Gun", {{"bounce", "0"}}).BulletBounces, 0);
}

TEST(Mods, BombKeys) {
  Mods m = modsFor("Bomb", {{"bomblevel", "2"}, {"bombdelay", "10"}, {"bombenergy", "350"}, {"shrapnel", "4.7"},
                            {"shraplevel", "9"}, {"explodepixels", "8"}, {"prox", "1"}, {"maxmines", "0"},
                            {"mineenergy", "-1"}, {"minedelay", "1000"}});
  EXPECT_EQ(m.BombLevel, 2);
  // 10 / 100 = 0.1, raised to the lower bound of 0.4.
  EXPECT_EQ(m.BombCooldown, 0.4);
  EXPECT_EQ(m.BombEnergyAbs, 350);
  EXPECT_EQ(m.Shrapnel, 1);
  EXPECT_EQ(m.ShrapnelRate, 4);
  EXPECT_EQ(m.ShrapnelLevel, 3);
  EXPECT_EQ(m.ExplodePixelsAdd, 8);
  EXPECT_EQ(m.BombProx, 1);
  EXPECT_EQ(m.MaxMines, 0);  // zero mines means no change
  // A negative mine energy is dropped, not stored.
  EXPECT_EQ(m.MineEnergy, 0);
  // 1000 / 100 = 10, lowered to the upper bound of 4.
  EXPECT_EQ(m.MineDelay, 4.0);
  EXPECT_EQ(modsFor("Bomb", {}).BombProx, -1);
  // Stopping bullets at walls by default is the gun branch's doing; a bomb leaves the field unset.
  EXPECT_EQ(modsFor("Bomb", {}).BulletBounces, -1);
}

TEST(Mods, ArmorAndStatPoints) {
  // Ablative Armor: 1.6 times each value, truncated toward zero.
  Mods m = modsFor("Armor", {{"bulletdamage", "-13"}, {"bulletdamageup", "-7"}, {"bombdamage", "-77"},
                             {"shrapdamage", "-223.9"}, {"speed", "-2"}, {"shraprate", "2"}});
  EXPECT_EQ(m.BulletDamageAdd, -20);
  EXPECT_EQ(m.BulletDamageUpAdd, -11);
  EXPECT_EQ(m.BombDamageAdd, -123);
  // Not scaled by 1.6; rounding to nearest would give -224.
  EXPECT_EQ(m.ShrapPercentAdd, -223);
  EXPECT_EQ(m.SpeedPts, -2);
  EXPECT_EQ(m.ShrapMul, 0);  // shrapnel multipliers are not armour's
  for (const char* cat : {"Engine", "Power", "Equipment"}) {
    m = modsFor(cat, {{"speed", "1"}, {"maxspeed", "2"}, {"thrust", "3"}, {"maxthrust", "4"}, {"rotation", "5"},
                      {"energy", "6"}, {"recharge", "7"}, {"afterburner", "8"}, {"shraprate", "9"},
                      {"bulletdamage", "-10"}});
    // Each stat key got a different number, so two fields swapped in statPoints would show up.
    EXPECT_EQ(m.SpeedPts, 1) << cat;
    EXPECT_EQ(m.MaxSpeedPts, 2) << cat;
    EXPECT_EQ(m.ThrustPts, 3) << cat;
    EXPECT_EQ(m.MaxThrustPts, 4) << cat;
    EXPECT_EQ(m.RotPts, 5) << cat;
    EXPECT_EQ(m.EnergyPts, 6) << cat;
    EXPECT_EQ(m.RechargePts, 7) << cat;
    EXPECT_EQ(m.AfterburnerPts, 8) << cat;
    EXPECT_EQ(m.ShrapMul, 2.5) << cat;
    EXPECT_EQ(m.BulletDamageAdd, 0) << cat;
  }
  EXPECT_EQ(modsFor("Equipment", {{"shraprate", "0.5"}}).ShrapMul, 1.0);
  // Compares every field at once: a scanner value of 0 and a key modsFor does not read must both
  // leave no trace.
  EXPECT_EQ(modsFor("Equipment", {{"energyscanner", "0"}, {"cloak", "1"}}), noopMods);
  EXPECT_TRUE(modsFor("Equipment", {{"energyscanner", "1"}}).EnergyScanner);
  // Huge values saturate instead of overflowing.
  EXPECT_EQ(modsFor("Armor", {{"bulletdamage", "-1e300"}}).BulletDamageAdd, INT64_MIN);
}

}  // namespace
}  // namespace items
