/*
 * Checks how a step changes ships, and how the world keeps its ships, projectiles and events. The
 * motion cases call StepShipOnly, so nothing fires or collides; the clock, respawn, bench and
 * safe-zone tests run the whole Step. Each test builds its own world and keeps the references
 * AddShip returns, which stay valid as more ships are added because the list holds pointers to
 * them.
 */
#include <gtest/gtest.h>

#include <functional>

#include "sim/fixture_test.h"

namespace sim {
namespace {

using namespace sim::testing;

// One StepShipOnly from a set-up ship; each case states what the step must leave.
TEST(Step, ShipMotionUnderInputs) {
  struct Case {
    const char* name;
    // Null leaves the fixture ship as it is; the loop checks for that, since calling an empty
    // std::function throws.
    std::function<void(Ship&)> setup;
    Input in;
    Vec2 vel;
    double angle;
    double energy;
  };
  // Recharge is added after the burn, so a ship drained to 0 still ends the step with this much.
  const double recharge = 120 * 0.1 * kDt;  // per step
  const double a = 120 * kDt;               // thrust per step
  // Angle 0 faces up the screen, so thrust gives a negative Y. The burn is 1 per step and is paid
  // only with Thrust or Reverse held, hence 500 - 1 + recharge. A speed of 300 is cut to the
  // normal cap of 240, but passes under the boosted one of 1.6 x 240 = 384.
  const Case cases[] = {
      {"turn left", nullptr, {.Left = true}, {0, 0}, -3 * kDt, 500 + recharge},
      {"turn right", nullptr, {.Right = true}, {0, 0}, 3 * kDt, 500 + recharge},
      {"left and right cancel", nullptr, {.Left = true, .Right = true}, {0, 0}, 0, 500 + recharge},
      {"thrust along the facing", nullptr, {.Thrust = true}, {0, -a}, 0, 500 + recharge},
      {"reverse", nullptr, {.Reverse = true}, {0, a}, 0, 500 + recharge},
      {"thrust and reverse cancel but the burn is paid", nullptr,
       {.Thrust = true, .Reverse = true, .Afterburner = true}, {0, 0}, 0, 500 - 1 + recharge},
      {"afterburner thrust is 1.5x", nullptr, {.Thrust = true, .Afterburner = true}, {0, -1.5 * a}, 0,
       499 + recharge},
      {"afterburner alone drains nothing but lifts the cap",
       [](Ship& s) { s.Vel = {0, -300}; }, {.Afterburner = true}, {0, -300}, 0, 500 + recharge},
      {"cap without afterburner", [](Ship& s) { s.Vel = {0, -300}; }, {}, {0, -240}, 0, 500 + recharge},
      {"energy below the burn: normal cap at once",
       [](Ship& s) { s.Vel = {0, -300}, s.Energy = 0.5; }, {.Thrust = true, .Afterburner = true},
       {0, -240}, 0, 0.5 + recharge},
      {"energy equal to the burn drains to 0", [](Ship& s) { s.Energy = 1; },
       {.Thrust = true, .Afterburner = true}, {0, -1.5 * a}, 0, recharge},
      {"free afterburner always works", [](Ship& s) { s.Stats.AfterburnerEnergy = 0, s.Energy = 0; },
       {.Thrust = true, .Afterburner = true}, {0, -1.5 * a}, 0, recharge},
      {"boosted cap fallback 1.6x", [](Ship& s) { s.Vel = {0, -500}; },
       {.Afterburner = true}, {0, -384}, 0, 500 + recharge},
      {"explicit afterburner speed and thrust",
       [](Ship& s) { s.Stats.AfterburnerSpeed = 250, s.Stats.AfterburnerThrust = 600, s.Vel = {0, -249}; },
       {.Thrust = true, .Afterburner = true}, {0, -250}, 0, 499 + recharge},
      {"negative fallbacks count as unset",
       [](Ship& s) { s.Stats.AfterburnerSpeed = -1, s.Stats.AfterburnerThrust = -1; },
       {.Thrust = true, .Afterburner = true}, {0, -1.5 * a}, 0, 499 + recharge},
      {"recharge stops at the pool size", [](Ship& s) { s.Energy = 999.95; }, {}, {0, 0}, 0, 1000},
      {"weapons keys move nothing outside a safe zone", [](Ship& s) { s.Vel = {10, 0}; },
       {.Fire = true, .Bomb = true, .LayMine = true}, {10, 0}, 0, 500 + recharge},
  };
  for (const Case& c : cases) {
    World w = openWorld();
    Ship& s = w.AddShip(plainShip());
    if (c.setup) c.setup(s);
    s.Control = c.in;
    // Skipping stepFire matters for the row that holds the weapon keys: its energy may change by
    // the recharge alone.
    w.StepShipOnly(s, kDt);
    EXPECT_DOUBLE_EQ(s.Vel.X, c.vel.X) << c.name;
    EXPECT_DOUBLE_EQ(s.Vel.Y, c.vel.Y) << c.name;
    EXPECT_DOUBLE_EQ(s.Angle, c.angle) << c.name;
    EXPECT_DOUBLE_EQ(s.Energy, c.energy) << c.name;
  }
}

// The step turns, then thrusts, then moves. The velocity must therefore follow the angle after the
// turn, and the position must already include this step's thrust.
TEST(Step, ThrustTurnsWithTheNewHeading) {
  World w = openWorld();
  Ship& s = w.AddShip(plainShip());
  s.Angle = 0.5;
  s.Control = {.Thrust = true, .Right = true};
  w.StepShipOnly(s, kDt);
  const Vec2 f = fromAngle(0.5 + 3 * kDt);
  EXPECT_DOUBLE_EQ(s.Vel.X, f.X * 120 * kDt);
  EXPECT_DOUBLE_EQ(s.Pos.X, 1000 + s.Vel.X * kDt);
}

TEST(Step, SafeZoneBrakesFiringShipButStillTurns) {
  World w = openWorld();
  w.SafeZones = {{900, 900, 200, 200}};
  w.BuildSafeIndex();
  Ship& s = w.AddShip(plainShip());
  s.Vel = {50, 0};
  for (Input in : {Input{.Right = true, .Fire = true}, Input{.Right = true, .Bomb = true}}) {
    s.Control = in;
    w.Step(kDt);
    EXPECT_EQ(s.Vel, (Vec2{0, 0}));
  }
  // The brake clears only the velocity, so both passes of the loop keep their turn of 3 * kDt.
  EXPECT_DOUBLE_EQ(s.Angle, 2 * 3 * kDt);
  s.Vel = {50, 0};
  // LayMine is not among the keys that brake, so the speed survives inside the zone.
  s.Control = {.LayMine = true};
  w.Step(kDt);
  EXPECT_EQ(s.Vel, (Vec2{50, 0}));
}

// A clock that starts at 0 reaches 1/30 s on the fourth step, when the bot thinks and the clock
// returns to 0. Dead and benched bots are passed over before seeding, so their clocks stay
// untouched.
TEST(Step, BotThinkClock) {
  World w = openWorld();
  Ship bot = plainShip();
  bot.IsBot = true;
  // AddShip takes a copy, so the later edits to bot shape only the ships added after them.
  Ship& alive = w.AddShip(bot);
  bot.Alive = false;
  // Long enough that the ship stays dead through all five steps.
  bot.RespawnTimer = 100;
  Ship& dead = w.AddShip(bot);
  bot.Alive = true;
  bot.Benched = true;
  Ship& benched = w.AddShip(bot);
  // Without a generator the start draw is 0, so the bot thinks on every fourth step.
  const double want[] = {kDt, 2 * kDt, 3 * kDt, 0, kDt};
  for (double acc : want) {
    w.Step(kDt);
    EXPECT_NEAR(alive.aiAccum, acc, 1e-15);
  }
  EXPECT_TRUE(alive.aiSeeded);
  EXPECT_FALSE(dead.aiSeeded);
  EXPECT_EQ(dead.aiAccum, 0);
  EXPECT_EQ(benched.aiAccum, 0);

  World seeded = openWorld();
  seeded.Rng.emplace(7);
  // A second generator with the same seed predicts the bot's start draw, which must be the first
  // draw of the step.
  base::Rand ref(7);
  Ship& b = seeded.AddShip(bot);
  b.Benched = false;
  seeded.Step(kDt);
  // The sum can be seen only while it stays below 1/30 s, that is for a draw under 0.75. A larger
  // draw would make the bot think at once and reset the clock, so another seed may not suit this
  // check.
  EXPECT_DOUBLE_EQ(b.aiAccum, ref.Float64() / 30 + kDt);
}

TEST(Step, DeadShipRespawnsAfter241Steps) {
  World w = openWorld();
  w.SpawnPoints = {{500, 600}};
  Ship& s = w.AddShip(plainShip());
  s.Alive = false;
  s.RespawnTimer = 2;
  s.Control = {.Thrust = true};
  int steps = 0;
  // The bound ends the test with a failed count instead of a hang if the ship never respawns.
  while (!s.Alive && steps < 1000) {
    w.Step(kDt);
    steps++;
  }
  // 240 steps add up to 2 s, but rounding leaves the timer slightly above 0 after them, so one
  // more step is needed.
  EXPECT_EQ(steps, 241);
  EXPECT_EQ(s.Pos, (Vec2{500, 600}));  // does not move in its respawn step
  EXPECT_EQ(s.Energy, 1000);
  EXPECT_TRUE(s.Warped);
  const std::vector<Event> ev = w.DrainEvents();
  ASSERT_EQ(ev.size(), 1u);
  EXPECT_EQ(ev[0].Type, EventSpawn);
  EXPECT_EQ(ev[0].Pos, (Vec2{500, 600}));
}

// A dead ship with an expired timer would respawn in this step. The bench check comes first, so
// even the timer is not counted down.
TEST(Step, BenchedShipIsSkipped) {
  World w = openWorld();
  Ship& s = w.AddShip(plainShip());
  s.Benched = true;
  s.Alive = false;
  s.RespawnTimer = 0;
  s.Vel = {10, 10};
  const Ship before = s;
  w.Step(kDt);
  EXPECT_EQ(s.Pos, before.Pos);
  EXPECT_EQ(s.RespawnTimer, 0);
  EXPECT_FALSE(s.Alive);
}

TEST(World, IdentifiersAndEvents) {
  World w = openWorld();
  Ship kept = plainShip();
  kept.ID = 42;
  EXPECT_EQ(w.AddShip(kept).ID, 42u);
  // A ship that brings its own ID does not advance the counter, so numbering still starts at 1.
  EXPECT_EQ(w.AddShip(plainShip()).ID, 1u);
  EXPECT_EQ(w.AddShip(plainShip()).ID, 2u);
  w.NewID(), w.NewID(), w.NewID();  // three projectiles
  // The two ships took 1 and 2 and the three calls above 3 to 5.
  EXPECT_EQ(w.NewID(), 6u);
  EXPECT_EQ(w.FindShip(42), w.Ships[0].get());

  EXPECT_TRUE(w.DrainEvents().empty());
  w.emit({.Type = EventBump});
  w.emit({.Type = EventWarp});
  const std::vector<Event> ev = w.DrainEvents();
  ASSERT_EQ(ev.size(), 2u);
  EXPECT_EQ(ev[1].Type, EventWarp);
  EXPECT_TRUE(w.DrainEvents().empty());
}

TEST(World, RemoveShipTakesItsProjectilesAndKeepsOrder) {
  World w = openWorld();
  Ship& a = w.AddShip(plainShip());
  Ship& b = w.AddShip(plainShip());
  w.AddShip(plainShip());
  w.Bullets = {Bullet{.ID = 10, .Owner = &a}, Bullet{.ID = 11, .Owner = &b}, Bullet{.ID = 12, .Owner = &a}};
  // The returned pointer now owns the ship, so its fields can still be read after it has left the
  // list.
  std::unique_ptr<Ship> gone = w.RemoveShip(b.ID);
  ASSERT_TRUE(gone);
  EXPECT_EQ(gone->ID, 2u);
  ASSERT_EQ(w.Ships.size(), 2u);
  EXPECT_EQ(w.Ships[1]->ID, 3u);
  ASSERT_EQ(w.Bullets.size(), 2u);
  // The survivors close up in their old order: 10, then 12.
  EXPECT_EQ(w.Bullets[1].ID, 12u);
  EXPECT_FALSE(w.RemoveShip(99));
}

}  // namespace
}  // namespace sim
