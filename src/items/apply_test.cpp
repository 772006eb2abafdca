/*
 * Resolves ships through Apply and checks the resulting statistics, using both items looked up by
 * name in the built-in catalog and hand-made modifiers. The apply helper fixes the starting levels
 * at 2, 2 and 0 and takes warbird() unless a test passes another hull. The expected numbers thus
 * follow from warbird() and the item list, and a change to either can move them.
 */
#include "items/apply.h"

#include <gtest/gtest.h>

#include <vector>

#include "items/catalog.h"

namespace items {
namespace {

const Catalog& catalog() {
  // mods returns references into this object, so it has to outlive the tests that hold them.
  static const Catalog c = Load();
  return c;
}

const Mods& mods(std::string_view cat, std::string_view name) {
  for (const Item& it : catalog().Items(cat)) {
    if (it.Name == name) return it.Mods;
  }
  ADD_FAILURE() << name;
  // The failure does not stop the test, which runs on with a modifier that changes nothing.
  return noopMods;
}

// The warbird's tunables, as far as these tests read them.
sim::ShipStats warbird() {
  // The bomb and multifire cooldowns are not set and stay 0, which the Percentages test depends
  // on.
  sim::ShipStats s;
  s.MaxThrust = 390;
  s.MaxSpeed = 400;
  s.RotationSpeed = 4.2;
  s.Radius = 20;
  s.MaxEnergy = 1000;
  s.Recharge = 400;
  s.BulletFireEnergy = 20;
  s.BulletSpeed = 600;
  s.FireCooldown = 0.25;
  s.BulletBounces = 2;
  s.AfterburnerEnergy = 1200;
  s.MapZoom = 10;
  s.MaxMines = 3;
  return s;
}

Resolved apply(std::vector<Mods> list, const sim::ShipStats& base = warbird()) {
  return Apply(2, 2, 0, list, base);
}

TEST(Apply, NoItemsAppliesOnlyTheLimits) {
  sim::ShipStats base = warbird();
  base.MaxSpeed = 50;
  base.FireCooldown = 2;
  const Resolved r = apply({}, base);
  // 50 is under the lower limit of 60, and the upper one is 2 x 50 = 100.
  EXPECT_EQ(r.Stats.MaxSpeed, 60);
  EXPECT_EQ(r.Stats.AfterburnerSpeed, 80);  // 1.6 times the base
  EXPECT_EQ(r.Stats.AfterburnerThrust, 585);
  EXPECT_EQ(r.Stats.FireCooldown, 1.5);
  EXPECT_EQ(r.Stats.MaxEnergy, 1000);
  EXPECT_EQ(r.Damage, baseDamage);
  EXPECT_EQ(r.Gun, 2);
  EXPECT_EQ(r.Bomb, 2);
  EXPECT_EQ(r.Prox, 0);
  EXPECT_EQ(r.Stats.Radius, 20);  // untouched fields pass through
}

TEST(Apply, GunBounces) {
  // A bounce count of 0 is an override and replaces the hull's 2; Tokamak below sets none and
  // keeps it.
  EXPECT_EQ(apply({mods(Gun, "Phaser")}).Stats.BulletBounces, 0);
  EXPECT_EQ(apply({mods(Gun, "Gamma Ray")}).Stats.BulletBounces, -1);
  EXPECT_EQ(apply({mods(Power, "Tokamak")}).Stats.BulletBounces, 2);
  const Resolved r = apply({mods(Gun, "Gauss Cannon")});
  EXPECT_EQ(r.Gun, 2);
  EXPECT_TRUE(r.Stats.Multifire);
  EXPECT_EQ(r.Stats.FireCooldown, 0.23);
  EXPECT_EQ(r.Stats.BulletFireEnergy, 20);
  EXPECT_EQ(r.Stats.MultifireCooldown, 0.23);
  EXPECT_EQ(r.Stats.MultifireFireEnergy, 24);
}

TEST(Apply, AsgardEngine) {
  const Resolved r = apply({mods(Engine, "Asgard Engine")});
  // 400 - 4 x 63.4 = 146.4, while the afterburner has points of its own: 1.6 x 400 + 8 x 63.4 =
  // 1147.2.
  EXPECT_DOUBLE_EQ(r.Stats.MaxSpeed, 146.4);
  EXPECT_DOUBLE_EQ(r.Stats.AfterburnerSpeed, 1147.2);
  EXPECT_EQ(r.Stats.AfterburnerEnergy, 3000);
  EXPECT_EQ(r.Stats.MaxThrust, 540);  // 390 + 150
  EXPECT_EQ(r.Stats.AfterburnerThrust, 540);  // 1.5 x 390 - 5 x 30 = 435 is below the cruise thrust
}

TEST(Apply, EnergyAndRecharge) {
  const Resolved glow = apply({mods(Armor, "Glow Cover")});
  // The lower limit is the base itself, so no item can take these under 1000 and 400.
  EXPECT_EQ(glow.Stats.MaxEnergy, 1000);
  EXPECT_EQ(glow.Stats.Recharge, 400);
  const Resolved fusion = apply({mods(Power, "Fusion Reactor"), mods(Equipment, "Power Strip")});
  // The points of both items are summed before scaling: 45 in each field, which stays below the
  // caps of 3000 and 2600.
  EXPECT_EQ(fusion.Stats.MaxEnergy, 1000 + 20 * 45);
  EXPECT_EQ(fusion.Stats.Recharge, 400 + 21 * 45);
  Mods huge = noopMods;
  // Each field goes far past a limit: energy 1000 + 20 x 1000 = 21000 is cut to 3 x 1000, and
  // thrust 390 - 30 x 100 is raised to 40.
  huge.EnergyPts = 1000;
  huge.RechargePts = 1000;
  huge.AfterburnerPts = -100;
  huge.SpeedPts = 100;
  huge.ThrustPts = -100;
  huge.RotPts = 100;
  const Resolved r = apply({huge});
  EXPECT_EQ(r.Stats.MaxEnergy, 3000);
  EXPECT_EQ(r.Stats.Recharge, 2600);
  EXPECT_EQ(r.Stats.AfterburnerEnergy, 0);
  EXPECT_EQ(r.Stats.MaxSpeed, 800);
  EXPECT_EQ(r.Stats.MaxThrust, 40);
  EXPECT_DOUBLE_EQ(r.Stats.RotationSpeed, 4.2 * 1.4);
}

TEST(Apply, ArmorDamage) {
  const Resolved r = apply({mods(Armor, "Ablative Armor")});
  EXPECT_EQ(r.Damage, (DamageSettings{180, 89, 627, 340, 80}));
  const Mods& shell = mods(Armor, "Adamantine Shell");
  const Mods& coils = mods(Armor, "Radiating Coils");
  const Resolved stacked = apply({shell, shell, shell, coils, coils});
  // Together these pass all four floors; 187 is a quarter of 750, truncated.
  EXPECT_EQ(stacked.Damage, (DamageSettings{50, 25, 187, 85, 80}));
  EXPECT_EQ(apply({mods(Bomb, "Photon Bolt")}).Damage.ExplodePixels, 88);
}

TEST(Apply, Percentages) {
  const Resolved r = apply({mods(Equipment, "Prismatic Core")});
  EXPECT_DOUBLE_EQ(r.Stats.FireCooldown, 0.25 * 0.95);
  EXPECT_EQ(r.Stats.MultifireCooldown, 0);  // nothing to scale
  EXPECT_EQ(r.Stats.BombCooldown, 0);
  const Resolved alt = apply({mods(Power, "Aux. Alternator"), mods(Bomb, "Impact Bomb")});
  EXPECT_DOUBLE_EQ(alt.Stats.BulletFireEnergy, 18);
  // The 205 comes from an item, as warbird() sets no bomb energy; the 10 percent cut is taken from
  // it after the whole list is read.
  EXPECT_DOUBLE_EQ(alt.Stats.BombFireEnergy, 205 * 0.9);
  EXPECT_DOUBLE_EQ(alt.Stats.MineEnergy, 235 * 0.9);
  EXPECT_DOUBLE_EQ(alt.Stats.MineDelay, 1.36);
  EXPECT_EQ(alt.Stats.BombCooldown, 1.0);
  // Cooldown limits apply after the percentages.
  Mods slow = noopMods;
  slow.BombCooldown = 5;
  slow.BombDelayPct = 50;
  slow.GunDelayPct = -99;
  const Resolved lim = apply({slow});
  // 5 x 1.5 = 7.5 is cut to 5, and 0.25 x 0.01 = 0.0025 is raised to 0.03.
  EXPECT_EQ(lim.Stats.BombCooldown, 5);
  EXPECT_EQ(lim.Stats.FireCooldown, 0.03);
}

TEST(Apply, BombsAndEquipment) {
  const Resolved reaper = apply({mods(Bomb, "Reaper")});
  EXPECT_EQ(reaper.Stats.MaxMines, 3);  // maxmines 0 leaves the hull's count
  EXPECT_TRUE(reaper.Stats.BombShrapnel);
  EXPECT_EQ(reaper.Stats.ShrapnelRate, 4);
  EXPECT_EQ(reaper.Stats.ShrapnelLevel, 3);
  EXPECT_EQ(reaper.Bomb, 3);
  EXPECT_EQ(apply({mods(Bomb, "Space Mines")}).Prox, 1);
  // 10 from the hull plus 12 points; map zoom has no limit besides saturation.
  EXPECT_EQ(apply({mods(Equipment, "System Optimizer")}).Stats.MapZoom, 22);
  const Resolved shrap = apply({mods(Equipment, "Shrap Multiplier"), mods(Equipment, "Shrap Multiplier")});
  EXPECT_EQ(shrap.Stats.ShrapnelMul, 4);
  // Later items win an override.
  EXPECT_EQ(apply({mods(Gun, "Phaser"), mods(Gun, "Disruptor")}).Gun, 3);
  // The starting level is 2 as well, so this shows Phaser overriding the 3 that Disruptor had set.
  EXPECT_EQ(apply({mods(Gun, "Disruptor"), mods(Gun, "Phaser")}).Gun, 2);
}

}  // namespace
}  // namespace items
