#include "sim/bot.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "sim/bot_control.h"
#include "sim/bot_fixture_test.h"
#include "sim/bot_math.h"
#include "sim/sense.h"

namespace sim {
namespace {

using bottest::addBot;
using bottest::arena;
using bottest::bulletAt;
using bottest::kDt;

TEST(Persona, LookupFallsBackToBalanced) {
  const char* names[] = {"Balanced", "Ace", "Berserker", "Sniper", "Trickster", "Guardian", "Rookie"};
  for (size_t i = 0; i < 7; i++) EXPECT_EQ(personaTable()[i].Name, names[i]);
  EXPECT_EQ(PersonaByName("Rookie").Skill, 0.55);
  EXPECT_EQ(PersonaByName("Sniper").Caution, 0.8);
  EXPECT_EQ(PersonaByName("").Name, "Balanced");
  EXPECT_EQ(PersonaByName("rookie").Name, "Balanced");  // exact names only
  Ship s;
  EXPECT_EQ(persona(s).Name, "Balanced");
  s.Persona = PersonaByName("Ace");
  EXPECT_EQ(persona(s).Discipline, 0.95);
}

TEST(BotProfile, ReadsTheStatistics) {
  Ship s;
  s.Stats = bottest::fighterStats();
  botProfile q = profileOf(s);
  EXPECT_EQ(q.gunRange, 900);
  EXPECT_EQ(q.speedFactor, 0);
  EXPECT_DOUBLE_EQ(q.dakka, 0.25);
  EXPECT_DOUBLE_EQ(q.engageDist, 270 * 0.97);
  EXPECT_DOUBLE_EQ(q.fireRange, 495);
  EXPECT_EQ(q.bombRange, 0);  // bomb strength 0: never bombs
  EXPECT_EQ(q.mineOffense, 0);
  EXPECT_EQ(q.mobility, 1);  // default afterburner: 1.6x speed, 1.5x thrust
  EXPECT_FALSE(q.cheapAfterburner);

  // No gun numbers: a long default range.
  Ship bare;
  EXPECT_EQ(profileOf(bare).gunRange, 1200);
  EXPECT_EQ(profileOf(bare).mobility, 0);

  // Multifire always counts for at least 0.35 of rate of fire.
  s.Stats.FireCooldown = 0.5;
  s.Stats.Multifire = true;
  EXPECT_DOUBLE_EQ(profileOf(s).dakka, 0.35);

  // Bomb strength exactly 1 still never bombs; a little more does.
  s.Stats.BombSpeedFactor = 0.5;
  s.BombLevel = 2;
  EXPECT_EQ(profileOf(s).bombRange, 0);
  s.Stats.BombCooldown = 1;  // cadence 0.5: strength 1.15
  q = profileOf(s);
  EXPECT_EQ(q.bombRange, 380);
  EXPECT_DOUBLE_EQ(q.bombAimTol, 0.08 + 0.05 * 0.15 + 0.04 * 0.5);

  s.Stats.MaxMines = 2;
  EXPECT_DOUBLE_EQ(mineOffenseOf(s.Stats), 0.4 * 0.5 + 0.6 * (1.4 / 1.5));
  s.Stats.AfterburnerEnergy = 1050;
  EXPECT_TRUE(profileOf(s).cheapAfterburner);
}

TEST(BotControl, ThinksEveryFourthStepAndPatrolsTheCentreWithoutAGenerator) {
  World w = arena(3000, 2000);
  Ship& s = addBot(w, {500, 500});
  for (int i = 0; i < 3; i++) w.Step(kDt);
  EXPECT_EQ(s.Behavior, "");
  w.Step(kDt);
  EXPECT_EQ(s.Behavior, "patrol");
  EXPECT_EQ(s.patrol, (Vec2{1500, 1000}));
  EXPECT_TRUE(s.Control.Thrust || s.Control.Left || s.Control.Right);
  for (int i = 0; i < 120 * 5; i++) w.Step(kDt);
  EXPECT_EQ(s.patrol, (Vec2{1500, 1000}));
  EXPECT_GT(s.Pos.X, 520);  // it flew toward the centre
}

TEST(BotControl, OrbitDirectionStaysPositiveWithoutAGenerator) {
  World w = arena(3000, 2000);
  Ship& a = addBot(w, {1000, 1000}, std::numbers::pi / 2);
  addBot(w, {1300, 1000}, -std::numbers::pi / 2);
  for (int i = 0; i < 120 * 6; i++) {
    w.Step(kDt);
    if (a.orbitDir != 0) {
      ASSERT_EQ(a.orbitDir, 1);
    }
  }
  EXPECT_EQ(a.orbitDir, 1);
}

TEST(BotControl, InsideABaseOnlyFliesOut) {
  World w = arena(3000, 2000, {}, {{800, 800, 400, 400}});
  w.Rng.emplace(3);
  Ship& s = addBot(w, {1000, 1000});
  Ship& e = addBot(w, {1000, 1400}, 0);  // enemy below, facing it
  s.Stats.MaxMines = 3;
  s.stuckAnchor = s.Pos;
  s.stuckTimer = 2;
  w.Bullets = {bulletAt({1000, 1200}, {0, -600}, &e)};
  botControl(w, s, 1.0 / 30);
  EXPECT_EQ(s.Behavior, "leave-base");
  EXPECT_EQ(s.BehaviorTarget, 0u);
  EXPECT_FALSE(s.Control.Fire || s.Control.Bomb || s.Control.LayMine);
  EXPECT_EQ(s.stuckTimer, 2);  // stuck tracking is skipped too
  EXPECT_EQ(s.navGoal, e.Pos);
}

TEST(BotControl, HillComesBeforeTheFight) {
  World w = arena(3000, 2000);
  w.Objective = {2000, 800, 400, 400};
  Ship& s = addBot(w, {1000, 1000}, std::numbers::pi / 2);  // facing +x, toward the hill
  Ship& e = addBot(w, {1300, 1000}, -std::numbers::pi / 2);
  botControl(w, s, 1.0 / 30);
  EXPECT_EQ(s.Behavior, "rush-hill");
  EXPECT_FALSE(s.Control.Fire);
  EXPECT_TRUE(s.Control.Afterburner);  // allowed on the way, and the way is clear
  EXPECT_EQ(s.navGoal, w.Objective.Center());

  // Inside (edges count): fight a target, hold the centre without one.
  s.Pos = {2000, 1000};
  e.Pos = {2300, 1000};
  botControl(w, s, 1.0 / 30);
  EXPECT_EQ(s.Behavior, "combat");
  EXPECT_EQ(s.BehaviorTarget, e.ID);
  e.Alive = false;
  botControl(w, s, 1.0 / 30);
  EXPECT_EQ(s.Behavior, "hold-hill");
  EXPECT_FALSE(s.Control.Afterburner);
}

TEST(BotControl, AlliesAreNeitherTargetedNorDodged) {
  World w = arena(3000, 2000);
  Ship& s = addBot(w, {1000, 1000}, 0, 4);
  Ship& friendly = addBot(w, {1000, 800}, 0, 4);
  w.Bullets = {bulletAt({1000, 900}, {0, 600}, &friendly)};
  botControl(w, s, 1.0 / 30);
  EXPECT_EQ(s.Behavior, "patrol");
  EXPECT_EQ(nearestFightableEnemy(w, s), nullptr);
  // The same bullet from a ship on another team is dodged, and that ship is the target.
  friendly.Freq = 5;
  botControl(w, s, 1.0 / 30);
  EXPECT_EQ(s.Behavior, "dodge");
  w.Bullets.clear();
  botControl(w, s, 1.0 / 30);
  EXPECT_EQ(s.Behavior, "combat");
  EXPECT_EQ(s.BehaviorTarget, friendly.ID);
}

TEST(BotControl, NearestEnemySkipsBasesAndTiesGoToTheFirst) {
  World w = arena(3000, 2000, {}, {{100, 100, 300, 300}});
  Ship& s = addBot(w, {1000, 1000});
  Ship& inBase = addBot(w, {300, 300});
  Ship& left = addBot(w, {800, 1000});
  Ship& right = addBot(w, {1200, 1000});
  EXPECT_EQ(nearestFightableEnemy(w, s), &left);
  left.Alive = false;
  EXPECT_EQ(nearestFightableEnemy(w, s), &right);
  right.Alive = false;
  EXPECT_EQ(nearestFightableEnemy(w, s), nullptr);
  inBase.Pos = {1000, 1100};
  EXPECT_EQ(nearestFightableEnemy(w, s), &inBase);
}

TEST(BotContext, AimErrorOnlyForRookies) {
  World w = arena(3000, 2000);
  w.Rng.emplace(11);
  Ship& s = addBot(w, {1000, 1000});
  addBot(w, {1000, 700});
  double maxBias = 0;
  int changes = 0;
  double last = 0;
  s.Persona = PersonaByName("Rookie");
  for (int i = 0; i < 240; i++) {
    botContext c = botContextFor(w, s, 1.0 / 30);
    EXPECT_NEAR(c.aimAngle, s.aimBias, 1e-12);  // the target is straight up
    maxBias = std::max(maxBias, std::abs(s.aimBias));
    if (s.aimBias != last) changes++;
    last = s.aimBias;
  }
  EXPECT_LE(maxBias, 0.135 + 1e-12);
  EXPECT_GT(maxBias, 0.1);
  // Redrawn every 0.25 s: 8 thinks of 1/30 s.
  EXPECT_EQ(changes, 30);
  for (const char* name : {"Balanced", "Ace", "Berserker", "Sniper", "Trickster", "Guardian"}) {
    s.Persona = PersonaByName(name);
    s.aimTimer = 0;
    botContextFor(w, s, 1.0 / 30);
    EXPECT_EQ(s.aimBias, 0) << name;
  }
}

TEST(BotContext, BouncingGunsShootAroundCorners) {
  World w = arena(3000, 2000, {{1000, 800, 100, 400}});
  Ship& s = addBot(w, {800, 1000});
  Ship& t = addBot(w, {1300, 1000});
  botContext c = botContextFor(w, s, 1.0 / 30);
  EXPECT_FALSE(c.lineOfSight);
  EXPECT_FALSE(c.canShoot);
  s.Stats.BulletBounces = 2;
  EXPECT_TRUE(botContextFor(w, s, 1.0 / 30).canShoot);
  t.Pos = {1600, 1000};
  EXPECT_FALSE(botContextFor(w, s, 1.0 / 30).canShoot);  // 800 px: too far to bank a shot
}

TEST(BotCombat, KitingOnTopOfTheTargetAimsAtItself) {
  World w = arena(3000, 2000);
  Ship& s = addBot(w, {1000, 1000});
  Ship& t = addBot(w, {1000.5, 1000});
  s.Energy = 100;  // far below the kite threshold
  botControl(w, s, 1.0 / 30);
  EXPECT_TRUE(s.kiting);
  EXPECT_EQ(s.Behavior, "kite");
  EXPECT_EQ(s.BehaviorTarget, t.ID);
  EXPECT_FALSE(s.Control.Fire);
  // The away vector (-0.5, 0) is used as it is: 0.5 x (500 + 500) px.
  EXPECT_EQ(s.navGoal, (Vec2{500, 1000}));
  t.Pos = s.Pos;
  s.navPath.clear();
  botControl(w, s, 1.0 / 30);
  EXPECT_EQ(s.navGoal, s.Pos);
  // Hysteresis: back above the threshold + 0.2 it fights again.
  s.Energy = s.Stats.MaxEnergy;
  t.Pos = {1000, 700};
  botControl(w, s, 1.0 / 30);
  EXPECT_FALSE(s.kiting);
  EXPECT_EQ(s.Behavior, "combat");
}

TEST(BotCombat, StrafesFiresAndBombsWhenLinedUp) {
  World w = arena(3000, 2000);
  Ship& s = addBot(w, {1000, 1000});
  Ship& t = addBot(w, {1000, 630});
  s.Stats.BombSpeedFactor = 0.5;
  s.Stats.BombCooldown = 1;
  s.BombLevel = 2;             // bomb strength 1.15: bombs within 380 px
  s.BombExplodePixels = 20;  // a 100 px blast: safe at 370 px
  botControl(w, s, 1.0 / 30);
  EXPECT_EQ(s.Behavior, "combat");
  EXPECT_TRUE(s.Control.Fire);
  EXPECT_TRUE(s.Control.Bomb);
  EXPECT_TRUE(s.Control.Thrust);  // 370 px is beyond 1.2 x the preferred distance
  // Facing away: no shots.
  s.Angle = std::numbers::pi;
  botControl(w, s, 1.0 / 30);
  EXPECT_FALSE(s.Control.Fire || s.Control.Bomb);
  // Out of range: chase along a path.
  s.Angle = 0;
  t.Pos = {1000, 200};
  botControl(w, s, 1.0 / 30);
  EXPECT_EQ(s.Behavior, "combat");
  EXPECT_FALSE(s.Control.Fire);
  EXPECT_EQ(s.navGoal, t.Pos);
}

TEST(BotMines, OnlyWhenTailedAndArmed) {
  World w = arena(3000, 2000);
  w.Rng.emplace(5);
  Ship& s = addBot(w, {1000, 1000}, 0);
  Ship& tail = addBot(w, {1000, 1250}, 0);  // behind it, facing it
  s.Vel = {0, -300};
  botContext c = botContextFor(w, s, 1.0 / 30);
  EXPECT_FALSE(shouldLayMine(w, s, c));  // no mines on this hull
  s.Stats.MaxMines = 2;
  c = botContextFor(w, s, 1.0 / 30);
  EXPECT_TRUE(beingTailed(w, s));
  EXPECT_TRUE(shouldLayMine(w, s, c));
  // Slow, not tailed, or a tail looking elsewhere: no.
  s.Vel = {0, -100};
  EXPECT_FALSE(shouldLayMine(w, s, c));
  s.Vel = {0, -300};
  tail.Angle = std::numbers::pi / 2;
  EXPECT_FALSE(beingTailed(w, s));
  tail.Angle = 0;
  tail.Pos = {1000, 1361};
  EXPECT_FALSE(beingTailed(w, s));
  tail.Pos = {1000, 1360};
  EXPECT_TRUE(beingTailed(w, s));
  tail.Freq = s.Freq = 2;
  EXPECT_FALSE(beingTailed(w, s));
}

TEST(BotControl, DrawsComeInTheirOrder) {
  World w = arena(3000, 2000);
  w.Rng.emplace(21);
  std::vector<base::Rand::Draw> trace;
  Ship& s = addBot(w, {1000, 1000}, 0);
  addBot(w, {1000, 1250}, 0);  // tailing it
  s.Persona = PersonaByName("Rookie");
  s.Stats.MaxMines = 2;
  s.Vel = {0, -300};
  w.Rng->SetTrace(&trace);
  botControl(w, s, 1.0 / 30);
  ASSERT_EQ(trace.size(), 3u);
  // The aim error, then the wobble timer (the first orbit direction takes no draw), then the
  // mine pause.
  EXPECT_DOUBLE_EQ(s.aimBias, (2 * trace[0].value - 1) * 0.3 * 0.45);
  EXPECT_DOUBLE_EQ(s.playTimer, 1.5 + 2 * trace[1].value);
  EXPECT_EQ(s.orbitDir, 1);
  EXPECT_TRUE(s.Control.LayMine);
  EXPECT_DOUBLE_EQ(s.mineIntentTimer, (1 - 0.5 * profileOf(s).mineOffense) * (2.5 + 1.5 * trace[2].value));
  for (const base::Rand::Draw& d : trace) EXPECT_EQ(d.kind, base::Rand::Draw::Kind::Float64);
}

TEST(BotNav, PlansWithinTheStepBudget) {
  World w = arena(3000, 2000, {{1400, 400, 200, 1200}});
  std::vector<Ship*> bots;
  for (int i = 0; i < 5; i++) bots.push_back(&addBot(w, {1000, 600 + 200.0 * i}));
  w.navBudget = 4;
  for (Ship* b : bots) navigateTo(w, *b, false, {2000, 1000}, 1.0 / 30);
  // Every bot without a path plans, budget or not.
  EXPECT_EQ(w.navBudget, 0);
  for (Ship* b : bots) {
    ASSERT_FALSE(b->navPath.empty());
    EXPECT_EQ(b->navPath.back(), (Vec2{2020, 1020}));
  }
  // A bot with a path whose timer ran out keeps it while the budget is spent.
  Ship& b = *bots[0];
  b.navTimer = 0;
  b.navPath.pop_back();
  const size_t kept = b.navPath.size();
  navigateTo(w, b, false, {2000, 1000}, 1.0 / 30);
  EXPECT_EQ(b.navPath.size(), kept);
  w.navBudget = 1;
  navigateTo(w, b, false, {2000, 1000}, 1.0 / 30);
  EXPECT_EQ(w.navBudget, 0);
  EXPECT_EQ(b.navPath.back(), (Vec2{2020, 1020}));
  // The waypoint skips ahead to the farthest point in sight: around the wall's top end.
  for (const Vec2& p : b.navPath) EXPECT_FALSE(blockedAt(w, p, 0));
}

TEST(BotMove, UnstickAndAvoidBase) {
  World w = arena(3000, 2000, {}, {{1500, 200, 300, 300}});
  w.Rng.emplace(9);
  Ship& s = addBot(w, {60, 60}, 0);
  // Wedged in a corner: push off diagonally away from it.
  s.stuckAnchor = s.Pos;
  s.stuckTimer = 3.5;
  botControl(w, s, 1.0 / 30);
  EXPECT_EQ(s.Behavior, "unstick");
  EXPECT_TRUE(s.Control.Thrust);
  EXPECT_TRUE(s.Control.Right);  // the push heads down-right, clockwise from up
  // Stuck in the open: a breakout goal 280 px away, held for a second.
  s.Pos = {1000, 1000};
  s.stuckAnchor = s.Pos;
  s.stuckTimer = 1.5;
  botControl(w, s, 1.0 / 30);
  EXPECT_EQ(s.Behavior, "unstick");
  EXPECT_NEAR(s.breakGoal.Sub(s.Pos).Len(), 280, 1e-9);
  EXPECT_EQ(s.breakTimer, 1);

  // Next to a base: turn away from it.
  s.stuckTimer = 0;
  s.Pos = {1650, 560};
  s.stuckAnchor = s.Pos;
  s.Angle = 0;  // facing the zone above
  botControl(w, s, 1.0 / 30);
  EXPECT_EQ(s.Behavior, "avoid-base");
  EXPECT_TRUE(s.Control.Left || s.Control.Right);
  EXPECT_FALSE(s.Control.Thrust);
  s.Angle = std::numbers::pi;
  botControl(w, s, 1.0 / 30);
  EXPECT_TRUE(s.Control.Thrust);
}

TEST(BotMove, PatrolPointsKeepClearOfBasesAndWalls) {
  World w = arena(4000, 3000, {{1800, 1300, 400, 400}}, {{300, 300, 600, 600}});
  w.Rng.emplace(13);
  Ship& s = addBot(w, {2000, 2500});
  for (int i = 0; i < 50; i++) {
    const Vec2 p = patrolPoint(w, s);
    EXPECT_FALSE(w.nearAnySafeZone(p, 200));
    EXPECT_FALSE(w.insideAnyObstacle(p, 70));
    EXPECT_GE(p.Sub(s.Pos).Len(), 700);
  }
  // Patrols hold their point for 4 to 8 s unless reached.
  botControl(w, s, 1.0 / 30);
  EXPECT_EQ(s.Behavior, "patrol");
  EXPECT_GE(s.patrolTimer, 4);
  EXPECT_LT(s.patrolTimer, 8);
  const Vec2 first = s.patrol;
  botControl(w, s, 1.0 / 30);
  EXPECT_EQ(s.patrol, first);
}

}  // namespace
}  // namespace sim
