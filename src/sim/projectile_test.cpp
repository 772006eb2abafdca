/*
 * Drives the world's projectile code directly: each test builds a small world, puts ships and
 * bullets where the arithmetic is easy, runs one pass and compares bullets, ships and drained
 * events with exact numbers. The two passes are stepBullets, which covers movement, lifetime and
 * walls, and handleCollisions, which covers contact with ships; mostly they are called separately
 * so that an effect can be pinned to one of them. The last test runs a whole Step and checks the
 * order of random draws. Arena changes come before the matching index build, and the index build
 * before the pass that uses it.
 */
#include <gtest/gtest.h>

#include "sim/fixture_test.h"

namespace sim {
namespace {

using namespace sim::testing;

// Reduces events to their types, so a test can compare the whole sequence at once and a missing,
// extra or reordered event fails in one check.
std::vector<EventType> types(const std::vector<Event>& ev) {
  std::vector<EventType> out;
  for (const Event& e : ev) out.push_back(e.Type);
  return out;
}

// Every helper projectile gets ID 100, so IDs tell helper projectiles from fragments but not from
// each other. A life of 1 outlasts the short steps used here, so a bullet that vanishes did so for
// another reason unless a case shortens its life.
Bullet bullet(Vec2 pos, Vec2 vel, Ship* owner = nullptr) {
  Bullet b;
  b.ID = 100;
  b.Pos = pos;
  b.Vel = vel;
  b.Life = 1;
  b.Level = 1;
  b.Owner = owner;
  return b;
}

// The contact radius of 10 and the blast radius of 200 are the base of the distances worked out in
// the tests below; a test that needs the blast out of the way shrinks ExplodeRadius.
Bullet bomb(Vec2 pos, Vec2 vel, Ship* owner = nullptr) {
  Bullet b = bullet(pos, vel, owner);
  b.IsBomb = true;
  b.HitRadius = 10;
  b.ExplodeRadius = 200;
  return b;
}

// One projectile through stepBullets against the left border (x < 24) or an obstacle.
TEST(Projectiles, WallPass) {
  // pos, vel and bounces are compared only when stays is true; rows for projectiles that end leave
  // them empty.
  struct Case {
    const char* name;
    Bullet b;
    bool stays;
    Vec2 pos, vel;
    int64_t bounces;
    std::vector<EventType> events;
    size_t fragments;
  };
  // Takes the bullet by value, so the edit touches a copy and a table row can adjust one field
  // inline.
  auto with = [](Bullet b, auto&& f) {
    f(b);
    return b;
  };
  // At 600 px/s a step of 1/120 s covers 5 px, so x goes from 25 to 20, past the border at 24. The
  // expected 23 is that position pushed 3 px along the wall's normal.
  const Vec2 in{25, 500}, into{-600, 0};  // moves to x = 20
  const Case cases[] = {
      {"bounce off the border", with(bullet(in, into), [](Bullet& b) { b.Bounces = 1; }), true, {23, 500},
       {600, 0}, 0, {}, 0},
      {"unlimited bounces never run out", with(bomb(in, into), [](Bullet& b) { b.Bounces = -1; }), true,
       {23, 500}, {600, 0}, -1, {}, 0},
      {"a bullet without bounces stops with a hit", bullet(in, into), false, {}, {}, 0, {EventHit}, 0},
      {"a bomb without bounces detonates", bomb(in, into), false, {}, {}, 0, {EventBombBlast}, 0},
      {"a shrapnel bomb bursts", with(bomb(in, into), [](Bullet& b) { b.Shrapnel = true; }), false, {}, {}, 0,
       {EventBombBlast}, 7},
      {"grazing while leaving: pushed 3 px, speed and bounces kept",
       with(bullet({19, 500}, {120, 30}), [](Bullet& b) { b.Bounces = 2; }), true, {23, 500.25}, {120, 30}, 2,
       {}, 0},
      {"obstacle face: normal of the nearest side",
       with(bullet({998, 1050}, {240, 0}), [](Bullet& b) { b.Bounces = 1; }), true, {997, 1050}, {-240, 0},
       0, {}, 0},
      {"mines skip the wall test", with(bomb({1050, 1050}, {}), [](Bullet& b) { b.IsMine = true; }), true,
       {1050, 1050}, {0, 0}, 0, {}, 0},
      {"lifetime ends: gone, no blast", with(bomb(in, into), [](Bullet& b) { b.Life = 0.001; }), false, {}, {},
       0, {}, 0},
      // The arena is 2,000 wide and 1,500 tall: the bottom border is at 1476, the right one at 1976.
      {"the bottom border of a wide arena", with(bullet({500, 1475}, {0, 600}), [](Bullet& b) { b.Bounces = 1; }),
       true, {500, 1477}, {0, -600}, 0, {}, 0},
      {"far right, yet short of the right border",
       with(bullet({1600, 500}, {600, 0}), [](Bullet& b) { b.Bounces = 1; }), true, {1605, 500}, {600, 0}, 1, {},
       0},
  };
  for (const Case& c : cases) {
    World w = openWorld();
    // Height is changed before the index is built, because the obstacle grid is sized from the
    // arena.
    w.Height = 1500;
    w.Obstacles = {{1000, 1000, 100, 100}};
    w.BuildObstacleIndex();
    w.Bullets = {c.b};
    w.stepBullets(0.5 / 60);  // 1/120 s
    // A burst projectile leaves its fragments in the same list, so the shrapnel row expects 0 + 7
    // bullets and a plain bounce 1 + 0.
    const size_t kept = c.stays ? 1 : 0;
    // This has to be an ASSERT: the checks below index Bullets[0], which does not exist if the
    // projectile was wrongly removed.
    ASSERT_EQ(w.Bullets.size(), kept + c.fragments) << c.name;
    if (c.stays) {
      EXPECT_DOUBLE_EQ(w.Bullets[0].Pos.X, c.pos.X) << c.name;
      EXPECT_DOUBLE_EQ(w.Bullets[0].Pos.Y, c.pos.Y) << c.name;
      EXPECT_EQ(w.Bullets[0].Vel, c.vel) << c.name;
      EXPECT_EQ(w.Bullets[0].Bounces, c.bounces) << c.name;
    }
    EXPECT_EQ(types(w.DrainEvents()), c.events) << c.name;
  }
}

// The owner's position decides, not the projectile's: the mine lies at (1000, 1000), far outside
// the 300 px zone that holds its owner, and still goes. It leaves without any event, and the
// bullet without an owner stays.
TEST(Projectiles, OwnerInSafeZoneDropsItsProjectiles) {
  World w = openWorld();
  w.SafeZones = {{0, 0, 300, 300}};
  w.BuildSafeIndex();
  Ship& s = w.AddShip(plainShip({100, 100}));
  s.Alive = false;  // dead or alive
  Bullet mine = bomb({1000, 1000}, {});
  mine.IsMine = true;
  mine.Owner = &s;
  w.Bullets = {mine, bullet({500, 500}, {})};
  w.stepBullets(kDt);
  ASSERT_EQ(w.Bullets.size(), 1u);
  EXPECT_EQ(w.Bullets[0].Owner, nullptr);
  EXPECT_TRUE(w.DrainEvents().empty());
}

TEST(Collisions, DirectHits) {
  struct Case {
    const char* name;
    int64_t ownerFreq, targetFreq;
    bool shrapnel;
    // 0 stands for a full hit, not for no damage: the rows with 0 expect the whole amount.
    double dmgFrac;
    int64_t level;
    bool hits;
    // Damage comes from the target's own settings: 30 + 10 x (level - 1), with the level held to 3
    // at most. Level 3 gives 50, and so does level 9. Shrapnel then takes ShrapPercent / 1000, so
    // level 2 gives 40 x 0.5 = 20.
    double damage;
  } cases[] = {
      {"level-1 bullet", -1, -1, false, 0, 1, true, 30},
      {"level-3 bullet adds the upgrade twice", 0, 1, false, 0, 3, true, 50},
      {"level is clamped", 0, 1, false, 0, 9, true, 50},
      {"quarter share of a four-bullet volley", 0, 1, false, 0.25, 1, true, 7.5},
      {"shrapnel in thousandths", 0, 1, true, 0, 2, true, 40 * 0.5},
      {"allies on freq 3 pass through", 3, 3, false, 0, 1, false, 0},
      {"freq -1 is never an ally", -1, -1, true, 0, 1, true, 15},
  };
  for (const Case& c : cases) {
    World w = openWorld();
    Ship& owner = w.AddShip(plainShip({200, 200}));
    owner.Freq = c.ownerFreq;
    Ship& t = w.AddShip(plainShip({1000, 1000}));
    t.Freq = c.targetFreq;
    t.BulletDamageLevel = 30;
    t.BulletDamageUpgrade = 10;
    t.ShrapPercent = 500;
    // The distance equals the reach exactly, so these rows also fix that the edge counts as a hit.
    Bullet b = bullet({1000, 1010}, {0, -600}, &owner);  // exactly at reach r = 10
    b.IsShrapnel = c.shrapnel;
    b.DmgFrac = c.dmgFrac;
    b.Level = c.level;
    w.Bullets = {b};
    w.handleCollisions();
    EXPECT_EQ(w.Bullets.empty(), c.hits) << c.name;
    EXPECT_DOUBLE_EQ(t.Energy, 500 - c.damage) << c.name;
    const std::vector<Event> ev = w.DrainEvents();
    ASSERT_EQ(ev.size(), c.hits ? 1u : 0u) << c.name;
    if (c.hits) {
      EXPECT_EQ(ev[0].Type, EventHit);
      // The world's bullet is gone by now, so the event is compared with the local copy b.
      EXPECT_EQ(ev[0].Pos, b.Pos);
      EXPECT_EQ(ev[0].Vel, b.Vel);
      // The event carries the raw level: the clamped row reports 9 although its damage was that of
      // level 3.
      EXPECT_EQ(ev[0].Level, c.level);
      EXPECT_FALSE(ev[0].IsBomb);
    }
  }
}

TEST(Collisions, WhoCanBeTouched) {
  World w = openWorld();
  w.SafeZones = {{1500, 1500, 200, 200}};
  w.BuildSafeIndex();
  Ship& owner = w.AddShip(plainShip({1000, 1000}));
  Ship& dead = w.AddShip(plainShip({1200, 1000}));
  dead.Alive = false;
  Ship& safe = w.AddShip(plainShip({1600, 1600}));
  // Each bullet sits right on top of a ship it must ignore: its owner, a dead ship and a ship in a
  // safe zone. Distance can therefore not explain why all of them survive.
  w.Bullets = {bullet({1000, 1000}, {}, &owner), bullet({1200, 1000}, {}, &owner),
               bullet({1600, 1600}, {}, &owner)};
  // The owner's immunity covers its own shrapnel as well.
  Bullet frag = bullet({1000, 1000}, {}, &owner);
  frag.IsShrapnel = true;
  w.Bullets.push_back(frag);
  w.handleCollisions();
  EXPECT_EQ(w.Bullets.size(), 4u);
  EXPECT_EQ(safe.Energy, 500);
  // A ship earlier in the list wins even when the grid walks a later one first.
  World g = openWorld();
  Ship& first = g.AddShip(plainShip({257, 257}));
  Ship& second = g.AddShip(plainShip({254, 254}));
  first.BulletDamageLevel = second.BulletDamageLevel = 10;
  // The bullet is 1.5 px from both ships on each axis, so distance cannot break the tie and only
  // list order can. One bullet damages one ship: 500 - 10 = 490, and the second keeps 500.
  g.Bullets = {bullet({255.5, 255.5}, {})};
  g.handleCollisions();
  EXPECT_EQ(first.Energy, 490);
  EXPECT_EQ(second.Energy, 500);
}

TEST(Collisions, BombContactAndBlast) {
  // Contact reach = HitRadius + r + 2 Prox r = 10 + 10 + 40 = 60, beyond the blast radius 30.
  World w = openWorld();
  Ship& owner = w.AddShip(plainShip({200, 200}));
  // 0.001 px beyond the reach of 60, so the first pass must leave the bomb flying; moved to
  // exactly 60, the same ship sets it off.
  Ship& far = w.AddShip(plainShip({1000, 1060.001}));
  far.BombDamageLevel = 100;
  Bullet b = bomb({1000, 1000}, {0, 50}, &owner);
  b.Prox = 2;
  b.ExplodeRadius = 30;
  w.Bullets = {b};
  w.handleCollisions();
  EXPECT_EQ(w.Bullets.size(), 1u);
  far.Pos.Y = 1060;
  w.handleCollisions();
  EXPECT_TRUE(w.Bullets.empty());
  EXPECT_EQ(far.Energy, 500);  // triggered it, outside the blast: no damage
  EXPECT_EQ(types(w.DrainEvents()), std::vector<EventType>{EventBombBlast});

  // The blast is linear from BombDamageLevel at the centre to 0 at the rim.
  World v = openWorld();
  Ship& a = v.AddShip(plainShip({1000, 1000}));
  Ship& near = v.AddShip(plainShip({1000, 1015}));  // touches it: reach 20
  near.BombDamageLevel = 100;
  a.BombDamageLevel = 400;
  // The bomb lies on its owner, which does not set it off; the second ship, 15 px away, does.
  v.Bullets = {bomb({1000, 1000}, {}, &a)};
  v.handleCollisions();
  // At distance 15 the share is (200 - 15) / 200, so 92.5 of the 100 are taken and 407.5 remain.
  EXPECT_DOUBLE_EQ(near.Energy, 500 - 100 * 185.0 / 200);
  EXPECT_DOUBLE_EQ(a.Energy, 100);  // the owner's own blast hurts it too
  const std::vector<Event> ev = v.DrainEvents();
  // The blast comes first, then one hit for each damaged ship in list order: ev[1] belongs to the
  // owner, ev[2] to the other ship.
  ASSERT_EQ(types(ev), (std::vector<EventType>{EventBombBlast, EventHit, EventHit}));
  EXPECT_EQ(ev[0].Radius, 200);
  EXPECT_TRUE(ev[1].IsBomb);
  EXPECT_EQ(ev[1].Pos, a.Pos);
  EXPECT_TRUE(ev[1].LowHealth);  // 100 < 0.3 x 1000
  EXPECT_FALSE(ev[2].LowHealth);
}

TEST(Kills, OwnBlastKillsWithoutKiller) {
  World w = openWorld();
  w.Rewards = {5, 50, 100, 1000};
  Ship& s = w.AddShip(plainShip());
  s.Pilot = "Ace";
  s.BombDamageLevel = 2000;
  s.Bounty = 3;
  s.Vel = {30, 0};
  Bullet b = bomb({1000, 1000}, {0, 300}, &s);
  w.Bullets = {b};
  w.stepBullets(0);
  // Puts the list back to the single bomb, whatever the zero-length step did with it.
  w.Bullets = {b};
  // Blasts come from a contact with another ship or a wall; call the blast directly.
  w.applyBombSplash(b);
  EXPECT_FALSE(s.Alive);
  // Energy stops at 0 although the damage level is four times what the ship had.
  EXPECT_EQ(s.Energy, 0);
  EXPECT_EQ(s.RespawnTimer, 2);
  EXPECT_EQ(s.Vel, (Vec2{0, 0}));
  EXPECT_EQ(s.Bounty, 0);
  EXPECT_EQ(s.Score, 0);
  const std::vector<Event> ev = w.DrainEvents();
  ASSERT_EQ(types(ev), (std::vector<EventType>{EventBombBlast, EventHit, EventExplode, EventKill}));
  // The explosion keeps the velocity from before death, while the ship's own is already zeroed;
  // reading it after the reset would lose it.
  EXPECT_EQ(ev[2].Vel, (Vec2{30, 0}));
  EXPECT_TRUE(ev[2].IsBomb);
  // The bomb's velocity (0, 300) reduced to unit length.
  EXPECT_EQ(ev[2].BombDir, (Vec2{0, 1}));
  // Dying by one's own bomb names no killer and pays neither experience nor money.
  EXPECT_EQ(ev[3].Killer, "");
  EXPECT_EQ(ev[3].Victim, "Ace");
  EXPECT_EQ(ev[3].ExpGained, 0);
  EXPECT_EQ(ev[3].MoneyReward, 0);
}

TEST(Kills, KillerIsPaidByTheRewards) {
  for (bool botKiller : {false, true}) {
    World w = openWorld();
    w.Rewards = {5, 50, 100, 1000};
    Ship& k = w.AddShip(plainShip({200, 200}));
    k.Pilot = "Killer";
    k.Exp = 100;
    k.IsBot = botKiller;
    Ship& v = w.AddShip(plainShip({1000, 1000}));
    v.Pilot = "Victim";
    v.Exp = 50;
    // Damage equals energy, so reaching exactly 0 must count as a kill.
    v.Energy = 20;
    v.BulletDamageLevel = 20;
    w.Bullets = {bullet({1000, 1000}, {0, -600}, &k)};
    w.handleCollisions();
    EXPECT_FALSE(v.Alive);
    EXPECT_EQ(k.Score, 1);
    EXPECT_EQ(k.Bounty, 1);
    EXPECT_EQ(k.Exp, botKiller ? 100 : 103);  // a bot's reward is reported, not added
    EXPECT_EQ(v.Exp, 50);
    const std::vector<Event> ev = w.DrainEvents();
    ASSERT_EQ(types(ev), (std::vector<EventType>{EventHit, EventExplode, EventKill}));
    EXPECT_FALSE(ev[0].LowHealth);  // dead, not low
    EXPECT_FALSE(ev[1].IsBomb);
    // Only the bomb kill above reports a direction; here it stays zero although the bullet was
    // moving.
    EXPECT_EQ(ev[1].BombDir, (Vec2{0, 0}));
    EXPECT_EQ(ev[2].Killer, "Killer");
    EXPECT_EQ(ev[2].Victim, "Victim");
    // The victim has half the killer's experience: 5 x 50 / 100 = 2.5 is reported as 3, and 100 x
    // 50 / 100 gives 50 credits.
    EXPECT_EQ(ev[2].ExpGained, 3);
    EXPECT_EQ(ev[2].MoneyReward, 50);
  }
}

TEST(Kills, RewardTable) {
  const Rewards r{5, 50, 100, 1000};
  struct Case {
    // With 50 experience on both sides of the ratio the first row pays the full 5 and 100. In the
    // third, 2000 / 50 = 40 would give 200 and 4000, so the caps 5 and 1000 apply. A victim
    // without experience can still bring money, as the fourth row shows.
    int64_t killer, victim, exp, money;
  } cases[] = {
      {0, 50, 5, 100}, {100, 50, 3, 50}, {50, 2000, 5, 1000}, {1000, 0, 0, 10}, {10000, 0, 0, 0},
  };
  for (const Case& c : cases) {
    const Rewards::Pay p = r.killReward(c.killer, c.victim);
    EXPECT_EQ(p.Exp, c.exp) << c.killer << " " << c.victim;
    EXPECT_EQ(p.Money, c.money) << c.killer << " " << c.victim;
  }
  // A zero experience maximum and a zero money base switch off both payments.
  const Rewards::Pay none = Rewards{0, 50, 0, 1000}.killReward(0, 50);
  EXPECT_EQ(none.Exp, 0);
  EXPECT_EQ(none.Money, 0);
  // With a zero floor the divisor still counts as at least 1.
  EXPECT_EQ((Rewards{5, 0, 100, 1000}).killReward(0, 3).Money, 300);
}

TEST(Shrapnel, WallBurstHitsThisStepShipBurstNext) {
  World w = openWorld();
  Ship& owner = w.AddShip(plainShip({1500, 1500}));
  owner.Stats.ShrapnelRate = 4;
  owner.Stats.ShrapnelLevel = 5;
  Ship& nearWall = w.AddShip(plainShip({30, 500}));
  nearWall.BulletDamageLevel = 10;
  nearWall.ShrapPercent = 1000;
  nearWall.BombDamageLevel = 0;
  // A wall burst right by a ship: its fragments meet the ship in this step's collision pass.
  Bullet wb = bomb({25, 500}, {-600, 0}, &owner);
  wb.Shrapnel = true;
  // A 1 px blast leaves the fragments as the only thing that can affect the ship.
  wb.ExplodeRadius = 1;
  w.Bullets = {wb};
  w.stepBullets(kDt);
  ASSERT_EQ(w.Bullets.size(), 4u);  // rate 4 x level 1
  EXPECT_EQ(w.Bullets[0].Level, 3);  // ShrapnelLevel capped at 3
  EXPECT_EQ(w.Bullets[0].Bounces, 4);
  EXPECT_EQ(w.Bullets[0].Life, 1.5);
  EXPECT_DOUBLE_EQ(w.Bullets[0].Vel.Len(), 300);  // no generator: speed 300, base angle 0
  // The first fragment starts 6 px from the ship at x = 30, inside its reach, so the collision
  // pass must use up at least one.
  EXPECT_DOUBLE_EQ(w.Bullets[0].Pos.X, 20 + 4);
  w.handleCollisions();
  EXPECT_LT(w.Bullets.size(), 4u);

  // A burst on a ship: fragments are appended after the survivors and not tested in this pass.
  World s = openWorld();
  Ship& o = s.AddShip(plainShip({1500, 1500}));
  Ship& t = s.AddShip(plainShip({1000, 1000}));
  t.BulletDamageLevel = 10;
  t.ShrapPercent = 1000;
  Bullet sb = bomb({1000, 1000}, {}, &o);
  sb.Shrapnel = true;
  sb.ExplodeRadius = 1;
  s.Bullets = {bullet({300, 300}, {}), sb};
  s.handleCollisions();
  // One surviving bullet plus 7 fragments, the count for an owner whose shrapnel settings the test
  // leaves alone.
  ASSERT_EQ(s.Bullets.size(), 1u + 7u);
  EXPECT_EQ(s.Bullets[0].ID, 100u);
  EXPECT_TRUE(s.Bullets[1].IsShrapnel);
  // Full energy shows that the new fragments, though they start on the ship, waited; the second
  // pass lets them hit.
  EXPECT_EQ(t.Energy, 500);
  s.handleCollisions();
  EXPECT_LT(t.Energy, 500);
}

// The order of generator draws in one busy step: bot start, respawn, wall burst, ship burst.
TEST(Determinism, DrawOrderOfABusyStep) {
  using K = base::Rand::Draw::Kind;
  World w = openWorld();
  w.Rng.emplace(11);
  w.SpawnPoints = {{1500, 300}, {1500, 400}};
  Ship bot = plainShip({600, 1600});
  bot.IsBot = true;
  Ship& b = w.AddShip(bot);
  Ship& dead = w.AddShip(plainShip({700, 700}));
  dead.Alive = false;
  // Half a step is left, so the respawn falls inside this step and draws one of the two spawn
  // points.
  dead.RespawnTimer = kDt / 2;
  Ship& owner = w.AddShip(plainShip({1800, 1800}));
  Ship& target = w.AddShip(plainShip({1000, 1000}));
  target.BombDamageLevel = 1;
  Bullet wall = bomb({25, 900}, {-600, 0}, &owner);
  wall.Shrapnel = true;
  wall.ExplodeRadius = 1;
  // Contact reach is 10 + 10 + 2 x 1 x 10 = 40, so the target 30 px away sets the mine off in the
  // collision pass.
  Bullet mine = bomb({1000, 1030}, {}, &owner);
  mine.IsMine = true;
  mine.Shrapnel = true;
  mine.Prox = 1;
  mine.ExplodeRadius = 50;
  // The mine is listed first on purpose: its fragments still come last, because it bursts in the
  // later pass.
  w.Bullets = {mine, wall};
  std::vector<base::Rand::Draw> trace;
  w.Rng->SetTrace(&trace);
  w.Step(kDt);
  // A thinking bot could draw numbers of its own and spoil the expected sequence.
  ASSERT_LT(b.aiAccum, 1.0 / 30) << "pick a seed whose bot does not think in this step";
  std::vector<K> want = {K::Float64, K::Intn};
  want.insert(want.end(), 1 + 2 * 7, K::Float64);  // wall burst: base angle, then jitter and speed
  want.insert(want.end(), 1 + 2 * 7, K::Float64);  // mine burst on the target
  std::vector<K> got;
  for (const auto& d : trace) got.push_back(d.kind);
  EXPECT_EQ(got, want);
  // The bound equals the number of spawn points, which identifies this draw as the respawn.
  EXPECT_EQ(trace[1].n, 2);
  EXPECT_TRUE(dead.Alive);
  // List order: the wall fragments (made by the wall pass) first, then the mine's.
  ASSERT_EQ(w.Bullets.size(), 14u);
  for (size_t i = 1; i < w.Bullets.size(); i++) EXPECT_LT(w.Bullets[i - 1].ID, w.Bullets[i].ID);
  // Indices 0 to 6 are the wall burst near x = 20, 7 to 13 the mine burst near x = 1000; the two
  // checks look at either side of the seam.
  EXPECT_LT(w.Bullets[6].Pos.X, 100);
  EXPECT_GT(w.Bullets[7].Pos.X, 900);
}

}  // namespace
}  // namespace sim
