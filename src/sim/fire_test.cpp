/*
 * Checks what a call of World::stepFire does to a ship and its world, and how ShrapnelFragments
 * counts. The firing tests build an open world, add a ship from the shared fixture, set its
 * statistics and controls, step it by hand and then compare bullets, energy, timers and in places
 * the drained events. Expected values are worked out from the fixture's round numbers: radius 10,
 * gun cost 20, bullet speed 600. Timers persist between calls, so a test that wants a second shot
 * at once resets them first.
 */
#include <gtest/gtest.h>

#include <numbers>

#include "sim/fixture_test.h"
#include "sim/weapons.h"

namespace sim {
namespace {

using namespace sim::testing;

// Facing up from (1000, 1000), radius 10: the muzzle is at (1000, 989) and the guns 4 px apart
// on either side (the 1.1 and 0.4 radii fallbacks).
TEST(Guns, VolleyShapes) {
  struct Barrel {
    double x, angle;
  };
  struct Case {
    const char* name;
    bool multifire, pair, single;
    std::vector<Barrel> want;
  } cases[] = {
      {"paired guns", false, false, false, {{996, 0}, {1004, 0}}},
      {"single fire starts on the right", false, false, true, {{1004, 0}}},
      {"multifire: centre and two drifters", true, false, false, {{1000, 0}, {994.8, -0.07}, {1005.2, 0.07}}},
      {"multifire pair", true, true, false, {{996, 0}, {1004, 0}, {994.8, -0.07}, {1005.2, 0.07}}},
  };
  // A fresh world for each case keeps IDs, timers and the single-fire side from leaking into the
  // next one.
  for (const Case& c : cases) {
    World w = openWorld();
    Ship& s = w.AddShip(plainShip());
    // Sideways motion, so that the velocity checks below show the ship's own speed being added to
    // each bullet.
    s.Vel = {5, 0};
    s.Stats.Multifire = c.multifire;
    s.Stats.MultifirePair = c.pair;
    s.Stats.SingleFire = c.single;
    s.Control.Fire = true;
    w.stepFire(s, kDt);
    ASSERT_EQ(w.Bullets.size(), c.want.size()) << c.name;
    for (size_t i = 0; i < c.want.size(); i++) {
      const Bullet& b = w.Bullets[i];
      EXPECT_NEAR(b.Pos.X, c.want[i].x, 1e-9) << c.name << " " << i;
      EXPECT_NEAR(b.Pos.Y, 989, 1e-9) << c.name << " " << i;
      const Vec2 v = Vec2{5, 0}.Add(fromAngle(c.want[i].angle).Scale(600));
      EXPECT_DOUBLE_EQ(b.Vel.X, v.X) << c.name << " " << i;
      EXPECT_DOUBLE_EQ(b.Vel.Y, v.Y) << c.name << " " << i;
      EXPECT_DOUBLE_EQ(b.DmgFrac, 1.0 / static_cast<double>(c.want.size()));
      EXPECT_EQ(b.ID, 2 + i);  // the ship took 1
      EXPECT_EQ(b.Owner, &s);
      EXPECT_EQ(b.Life, 2);
      EXPECT_FALSE(b.IsBomb || b.IsMine || b.IsShrapnel);
    }
    // A volley raises one event however many bullets it has, placed at the muzzle and not at a
    // barrel.
    const std::vector<Event> ev = w.DrainEvents();
    ASSERT_EQ(ev.size(), 1u);
    EXPECT_EQ(ev[0].Type, EventFire);
    EXPECT_NEAR(ev[0].Pos.Y, 989, 1e-9);
    EXPECT_EQ(ev[0].Level, 1);
    EXPECT_FALSE(ev[0].IsBomb);
  }
}

TEST(Guns, SingleFireAlternates) {
  World w = openWorld();
  Ship& s = w.AddShip(plainShip());
  s.Stats.SingleFire = true;
  s.Control.Fire = true;
  w.stepFire(s, kDt);
  // Without the reset the 0.25 s cooldown of the first shot would block the second.
  s.fireTimer = 0;
  w.stepFire(s, kDt);
  ASSERT_EQ(w.Bullets.size(), 2u);
  EXPECT_GT(w.Bullets[0].Pos.X, 1000);
  EXPECT_LT(w.Bullets[1].Pos.X, 1000);
}

// The price is the base cost times the level factor: at level 2, 20 * 2.8 = 56, which leaves 44 of
// 100. The energy test is inclusive, so a ship with exactly 20 may fire and ends at 0.
TEST(Guns, CostAndCooldown) {
  struct Case {
    const char* name;
    int64_t gunLevel;
    bool multifire;
    double mfEnergy, mfCooldown, energy;
    bool fires;
    double wantEnergy, wantTimer;
  } cases[] = {
      {"energy equal to the cost fires down to 0", 1, false, 0, 0, 20, true, 0, 0.25},
      {"just short: nothing, no cooldown", 1, false, 0, 0, 19.99, false, 19.99, 0},
      {"level 2 costs 2.8x", 2, false, 0, 0, 100, true, 44, 0.25},
      {"level 3 costs 4x", 3, false, 0, 0, 100, true, 20, 0.25},
      {"level 0 fires as level 1", 0, false, 0, 0, 100, true, 80, 0.25},
      {"level 7 fires as level 3", 7, false, 0, 0, 100, true, 20, 0.25},
      {"multifire falls back to the gun's cost and cooldown", 1, true, 0, 0, 100, true, 80, 0.25},
      {"multifire's own cost and cooldown", 1, true, 30, 0.5, 100, true, 70, 0.5},
  };
  for (const Case& c : cases) {
    World w = openWorld();
    Ship& s = w.AddShip(plainShip());
    s.GunLevel = c.gunLevel;
    s.Stats.Multifire = c.multifire;
    s.Stats.MultifireFireEnergy = c.mfEnergy;
    s.Stats.MultifireCooldown = c.mfCooldown;
    s.Energy = c.energy;
    s.Control.Fire = true;
    w.stepFire(s, kDt);
    EXPECT_EQ(!w.Bullets.empty(), c.fires) << c.name;
    EXPECT_DOUBLE_EQ(s.Energy, c.wantEnergy) << c.name;
    EXPECT_EQ(s.fireTimer, c.wantTimer) << c.name;
    if (c.fires) {
      EXPECT_EQ(w.Bullets[0].Level, std::clamp<int64_t>(c.gunLevel, 1, 3)) << c.name;
    }
  }
}

TEST(Guns, CooldownsAndBlocks) {
  World w = openWorld();
  Ship& s = w.AddShip(plainShip());
  s.Energy = 1000;
  s.Control = {.Fire = true};
  w.stepFire(s, kDt);
  ASSERT_EQ(w.Bullets.size(), 2u);
  // 0.25 s of cooldown by repeated subtraction: 30 quiet steps, then the next volley.
  int steps = 0;
  // The cap of 100 steps ends the loop if the guns do not fire again.
  while (w.Bullets.size() == 2 && steps < 100) {
    w.stepFire(s, kDt);
    steps++;
  }
  // In exact arithmetic 30 steps of 1/120 s use up 0.25 s, but rounding leaves a sliver above zero
  // after the 30th, so the volley comes on the 31st.
  EXPECT_EQ(steps, 31);

  // A cooling bomb holds the guns even with the gun timer at 0.
  w.Bullets.clear();
  s.fireTimer = 0;
  s.bombTimer = 0.5;
  w.stepFire(s, kDt);
  EXPECT_TRUE(w.Bullets.empty());

  // Inside a safe zone nothing fires, but the cooldowns still run.
  w.SafeZones = {{900, 900, 200, 200}};
  w.BuildSafeIndex();
  s.Stats.MaxMines = 3;
  s.fireTimer = 0.1, s.bombTimer = 0.1, s.mineTimer = 0.1;
  s.Control = {.Fire = true, .Bomb = true, .LayMine = true};
  w.stepFire(s, kDt);
  EXPECT_TRUE(w.Bullets.empty());
  // Blocked weapons still lose one step from their timers, as each countdown comes before the
  // safe-zone condition that guards the firing.
  EXPECT_DOUBLE_EQ(s.fireTimer, 0.1 - kDt);
  EXPECT_DOUBLE_EQ(s.bombTimer, 0.1 - kDt);
  EXPECT_DOUBLE_EQ(s.mineTimer, 0.1 - kDt);
}

TEST(Bombs, LaunchAndCost) {
  World w = openWorld();
  Ship& s = w.AddShip(plainShip());
  s.Energy = 1000;
  s.Vel = {0, -100};
  s.BombLevel = 2;
  s.BombProx = 0;
  s.Stats.BombBounces = 1;
  s.Stats.BombShrapnel = true;
  s.Control = {.Fire = true, .Bomb = true};
  w.stepFire(s, kDt);
  // The guns read the bomb timer before the launch, so both fire in this step.
  ASSERT_EQ(w.Bullets.size(), 3u);
  const Bullet& b = w.Bullets[2];
  EXPECT_TRUE(b.IsBomb);
  EXPECT_FALSE(b.IsMine);
  EXPECT_EQ(b.Level, 2);
  EXPECT_NEAR(b.Pos.Y, 989, 1e-9);
  // Up is negative Y, so the bomb's 0.45 * 600 = 270 adds to the ship's own 100 for -370.
  EXPECT_DOUBLE_EQ(b.Vel.Y, -100 - 0.45 * 600);
  EXPECT_DOUBLE_EQ(b.Life, 2.2 * 2);
  EXPECT_EQ(b.HitRadius, 10);
  EXPECT_EQ(b.ExplodeRadius, 80 * 2 * 2.5);
  EXPECT_EQ(b.Prox, 0);
  EXPECT_EQ(b.Bounces, 1);
  EXPECT_TRUE(b.Shrapnel);
  // One volley at 20 plus a level 2 bomb at 300 + 50 leaves 630.
  EXPECT_DOUBLE_EQ(s.Energy, 1000 - 20 - 350);
  EXPECT_EQ(s.bombTimer, 1.5);
  const std::vector<Event> ev = w.DrainEvents();
  ASSERT_EQ(ev.size(), 2u);
  EXPECT_TRUE(ev[1].IsBomb);
  EXPECT_EQ(ev[1].Level, 2);

  // Own statistics replace the fallbacks.
  World w2 = openWorld();
  Ship& t = w2.AddShip(plainShip());
  t.Energy = 1000;
  t.BombExplodePixels = 40;
  t.Stats.BombFireEnergy = 100;
  t.Stats.BombCooldown = 0.7;
  t.Stats.BombSpeedFactor = 2;
  t.Control = {.Bomb = true};
  w2.stepFire(t, kDt);
  ASSERT_EQ(w2.Bullets.size(), 1u);
  EXPECT_EQ(w2.Bullets[0].ExplodeRadius, 100);
  EXPECT_DOUBLE_EQ(w2.Bullets[0].Vel.Y, -1200);
  EXPECT_EQ(t.Energy, 900);
  EXPECT_EQ(t.bombTimer, 0.7);
}

TEST(Mines, LimitCostAndOwnership) {
  World w = openWorld();
  Ship& other = w.AddShip(plainShip({500, 500}));
  Ship& s = w.AddShip(plainShip());
  s.Energy = 1000;
  s.BombProx = 0;
  s.Control = {.LayMine = true};
  w.stepFire(s, kDt);
  EXPECT_TRUE(w.Bullets.empty());  // MaxMines 0: no mines at all

  s.Stats.MaxMines = 2;
  // Put in by hand at index 0 so that the limit has a foreign mine to ignore.
  w.Bullets.push_back(Bullet{.IsBomb = true, .IsMine = true, .Owner = &other});
  w.stepFire(s, kDt);
  ASSERT_EQ(w.Bullets.size(), 2u);
  // This reference is good only until the next stepFire that adds a mine: push_back may reallocate
  // the list.
  const Bullet& m = w.Bullets[1];
  EXPECT_TRUE(m.IsMine && m.IsBomb);
  EXPECT_EQ(m.Pos, s.Pos);
  EXPECT_EQ(m.Vel, (Vec2{0, 0}));
  EXPECT_EQ(m.Life, 120);
  EXPECT_EQ(m.Prox, 1);  // at least 1
  EXPECT_EQ(m.Bounces, 0);
  EXPECT_EQ(s.Energy, 700);  // the bomb cost
  EXPECT_EQ(s.mineTimer, 0.6);
  EXPECT_EQ(w.DrainEvents().back().Type, EventMineLaid);

  s.mineTimer = 0;
  w.stepFire(s, kDt);
  EXPECT_EQ(w.Bullets.size(), 3u);
  s.mineTimer = 0;
  w.stepFire(s, kDt);  // two own mines alive: nothing, the other ship's mine does not count
  EXPECT_EQ(w.Bullets.size(), 3u);
  EXPECT_EQ(s.Energy, 400);
  // Removes the first of the ship's own mines; the foreign one at index 0 stays. With one own mine
  // left the limit of 2 allows another, and mineTimer is still 0 because the refused attempt did
  // not set it.
  w.Bullets.erase(w.Bullets.begin() + 1);
  s.Stats.MineEnergy = 50;
  w.stepFire(s, kDt);
  EXPECT_EQ(w.Bullets.size(), 3u);
  EXPECT_EQ(s.Energy, 350);
}

// Negative statistics count as unset, exactly like zero.
TEST(Weapons, NegativeStatsTakeTheFallbacks) {
  World w = openWorld();
  Ship& s = w.AddShip(plainShip());
  s.Energy = 1000;
  s.Stats.MuzzleForward = -2;
  s.Stats.GunSep = -1;
  s.Stats.BombFireEnergy = -5;
  s.Stats.BombCooldown = -1;
  s.Stats.BombSpeedFactor = -3;
  s.Stats.MineDelay = -1;
  s.Stats.MineEnergy = -1;
  // MaxMines has no fallback, since zero or less means no mines, so the test has to set it.
  s.Stats.MaxMines = 1;
  s.BombExplodePixels = -4;
  s.Control = {.Fire = true, .Bomb = true, .LayMine = true};
  w.stepFire(s, kDt);
  ASSERT_EQ(w.Bullets.size(), 4u);
  EXPECT_NEAR(w.Bullets[0].Pos.X, 996, 1e-9);
  EXPECT_NEAR(w.Bullets[0].Pos.Y, 989, 1e-9);
  EXPECT_DOUBLE_EQ(w.Bullets[2].Vel.Y, -0.45 * 600);
  EXPECT_EQ(w.Bullets[2].ExplodeRadius, 200);
  EXPECT_EQ(s.bombTimer, 1.5);
  EXPECT_EQ(s.mineTimer, 0.6);
  // The mine pays the bomb's fallback cost as well, which leaves 380.
  EXPECT_EQ(s.Energy, 1000 - 20 - 300 - 300);
}

TEST(Weapons, ShrapnelFragments) {
  struct Case {
    int64_t level, rate;
    double mul;
    int64_t want;
  } cases[] = {
      {1, 0, 0, 7}, {2, 0, 0, 11}, {3, 0, 0, 16}, {0, 0, 0, 7}, {9, 0, 0, 16},
      {2, 0, 1.5, 17},  // 16.5 rounds up
      {3, 20, 0, 31},   // capped
      {2, 5, 0, 10},    {1, 0, 0.01, 0}, {3, 4000000000000000000, 0, 31},
  };
  // 4e18 * 3 passes the int64_t limit of about 9.2e18, so the last row holds only while the
  // product is taken in doubles. A small multiplier may round the count to nothing: 7 * 0.01 gives
  // 0.
  for (const Case& c : cases) {
    ShipStats st;
    st.ShrapnelRate = c.rate;
    st.ShrapnelMul = c.mul;
    EXPECT_EQ(ShrapnelFragments(c.level, st), c.want) << c.level << " " << c.rate << " " << c.mul;
  }
}

}  // namespace
}  // namespace sim
