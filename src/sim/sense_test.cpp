#include "sim/sense.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "sim/bot_fixture_test.h"
#include "sim/bot_math.h"

namespace sim {
namespace {

using bottest::addBot;
using bottest::arena;
using bottest::bulletAt;

TEST(Sense, BlockedAtUsesStrictBorderLimitsAndInclusiveObstacles) {
  World w = arena(1000, 800, {{400, 400, 100, 100}});
  struct Case {
    Vec2 p;
    double margin;
    bool blocked;
  } cases[] = {
      {{34, 300}, 10, false},              // exactly Wall + margin from the left border
      {{33.999, 300}, 10, true},           // a hair closer
      {{966, 300}, 10, false},             // exactly on the right limit
      {{300, 766.001}, 10, true},          // past the bottom limit
      {{390, 450}, 10, true},              // on the obstacle's grown edge
      {{389.9, 450}, 10, false},
      {{450, 450}, 0, true},               // inside
  };
  for (const Case& c : cases) EXPECT_EQ(blockedAt(w, c.p, c.margin), c.blocked) << c.p.X << "," << c.p.Y;
}

TEST(Sense, LineOfSightIgnoresTheBorderStrip) {
  World w = arena(1000, 800, {{400, 300, 100, 100}});
  EXPECT_FALSE(lineBlocked(w, {5, 10}, {990, 10}));     // only through the border strip
  EXPECT_TRUE(lineBlocked(w, {200, 350}, {800, 350}));  // straight through the obstacle
  EXPECT_TRUE(lineBlocked(w, {450, 350}, {450, 350}));  // endpoint inside
  EXPECT_FALSE(lineBlocked(w, {200, 200}, {800, 200}));
  EXPECT_TRUE(lineBlocked(w, {400, 100}, {400, 700}));  // along the obstacle's left edge
}

TEST(Sense, ProbesAroundWalls) {
  World w = arena(2000, 2000, {{400, 500, 180, 400}, {660, 500, 180, 400}});
  Ship& s = addBot(w, {620, 700});
  // Between two walls 80 px apart the side probes cancel: no push.
  EXPECT_EQ(wallRepulsion(w, s), (Vec2{}));
  EXPECT_TRUE(enclosed(w, s.Pos));
  // In the arena's top-left corner the push points away from both borders.
  s.Pos = {50, 50};
  Vec2 rep = wallRepulsion(w, s);
  EXPECT_NEAR(rep.X, std::sqrt(0.5), 1e-12);
  EXPECT_NEAR(rep.Y, std::sqrt(0.5), 1e-12);
  s.Pos = {1500, 1500};
  EXPECT_EQ(wallRepulsion(w, s), (Vec2{}));
  EXPECT_FALSE(enclosed(w, s.Pos));

  // Flying at the wall finds it; flying away does not.
  s.Pos = {300, 700};
  s.Vel = {300, 0};
  obstacleHit hit = obstacleAhead(w, s);
  EXPECT_TRUE(hit.found);
  EXPECT_EQ(hit.rect, (Rect{400, 500, 180, 400}));
  s.Vel = {-300, 0};
  EXPECT_FALSE(obstacleAhead(w, s).found);
  // At rest the facing counts: angle pi/2 faces +x.
  s.Vel = {};
  s.Pos = {350, 700};
  s.Angle = std::numbers::pi / 2;
  EXPECT_TRUE(obstacleAhead(w, s).found);
  EXPECT_TRUE(WallAhead(w, s));
  s.Angle = -std::numbers::pi / 2;
  EXPECT_FALSE(WallAhead(w, s));
}

TEST(Sense, OpenBreakoutDrawsDirectionsAndFallsBackToTheCentre) {
  World w = arena(2000, 2000);
  Ship& s = addBot(w, {1000, 1000});
  // Without a generator every draw is 0: straight up the screen.
  EXPECT_EQ(openBreakout(w, s), (Vec2{1000, 720}));
  // Fully walled in: fourteen tries, then the arena centre.
  World boxed = arena(3000, 2000, {{0, 0, 3000, 900}, {0, 1100, 3000, 900}, {0, 0, 900, 2000}, {1100, 0, 1900, 2000}});
  boxed.Rng.emplace(7);
  std::vector<base::Rand::Draw> trace;
  boxed.Rng->SetTrace(&trace);
  Ship& b = addBot(boxed, {1000, 1000});
  EXPECT_EQ(openBreakout(boxed, b), (Vec2{1500, 1000}));
  EXPECT_EQ(trace.size(), 14u);
}

TEST(Sense, LeadHeading) {
  World w = arena(3000, 3000);
  Ship& s = addBot(w, {1000, 1000});
  Ship& t = addBot(w, {1000, 600});
  // Both at rest: straight at the target.
  EXPECT_NEAR(aimLeadSpeed(s, t, 900), 0, 1e-12);
  t.Pos = {1400, 1000};
  EXPECT_NEAR(aimLeadSpeed(s, t, 900), std::numbers::pi / 2, 1e-12);

  // A target crossing at 300 px/s is met: the shot along the heading reaches it at the same time.
  t.Pos = {1000, 400};
  t.Vel = {300, 0};
  const double a = aimLeadSpeed(s, t, 900);
  const Vec2 dir = fromAngle(a);
  const Vec2 p = t.Pos.Sub(s.Pos);
  // Solve |p + v t| = 900 t for the time and compare with the shot's own path.
  double lo = 0, hi = 10;
  for (int i = 0; i < 200; i++) {
    const double mid = (lo + hi) / 2;
    if (p.Add(t.Vel.Scale(mid)).Len() > 900 * mid) lo = mid; else hi = mid;
  }
  const Vec2 meet = s.Pos.Add(dir.Scale(900 * lo));
  const Vec2 there = t.Pos.Add(t.Vel.Scale(lo));
  EXPECT_NEAR(meet.X, there.X, 1e-6);
  EXPECT_NEAR(meet.Y, there.Y, 1e-6);

  // A shot slower than the fleeing target has no positive root: fall back to distance / speed.
  t.Pos = {1000, 600};
  t.Vel = {0, -500};
  const double slow = aimLeadSpeed(s, t, 100);
  EXPECT_NEAR(slow, 0, 1e-12);
  t.Vel = {200, -500};
  const Vec2 aimAt = Vec2{0, -400}.Add(t.Vel.Scale(400.0 / 100));
  EXPECT_NEAR(aimLeadSpeed(s, t, 100), std::atan2(aimAt.X, -aimAt.Y), 1e-12);
  // The bot's own motion counts against the target's.
  s.Vel = {200, -500};
  EXPECT_NEAR(aimLeadSpeed(s, t, 100), 0, 1e-12);
}

TEST(Sense, ThreatSearch) {
  World w = arena(4000, 3000);
  Ship& s = addBot(w, {2000, 1500}, 0, 1);
  Ship& ally = addBot(w, {100, 100}, 0, 1);
  Ship& enemy = addBot(w, {100, 200}, 0, 2);
  Ship& loner = addBot(w, {100, 300}, 0, -1);
  s.Vel = {100, 0};
  auto threat = [&](std::vector<Bullet> bullets) -> int {
    w.Bullets = std::move(bullets);
    const Bullet* b = mostThreateningBullet(w, s);
    return b == nullptr ? -1 : static_cast<int>(b - w.Bullets.data());
  };
  // Coming straight in from 300 px at 600 px/s: 0.5 s away.
  const Bullet incoming = bulletAt({2000, 1200}, {100, 600}, &enemy);
  EXPECT_EQ(threat({incoming}), 0);
  // Riding along with the ship: never a threat.
  EXPECT_EQ(threat({bulletAt({2000, 1480}, {100, 0}, &enemy)}), -1);
  // Passing 1.0 s ahead, or already past: ignored even though close.
  EXPECT_EQ(threat({bulletAt({2000, 900}, {100, 600}, &enemy)}), -1);
  EXPECT_EQ(threat({bulletAt({2000, 1480}, {100, -600}, &enemy)}), -1);
  // Passing wide of reach (more than r + 26 px).
  EXPECT_EQ(threat({bulletAt({2041, 1200}, {100, 600}, &enemy)}), -1);
  // Own and allied bullets are no threat; ownerless and no-team ones are.
  EXPECT_EQ(threat({bulletAt({2000, 1200}, {100, 600}, &s)}), -1);
  EXPECT_EQ(threat({bulletAt({2000, 1200}, {100, 600}, &ally)}), -1);
  EXPECT_EQ(threat({bulletAt({2000, 1200}, {100, 600}, nullptr)}), 0);
  EXPECT_EQ(threat({bulletAt({2000, 1200}, {100, 600}, &loner)}), 0);
  // Of two that will pass within reach, the sooner wins, whatever the list order.
  EXPECT_EQ(threat({incoming, bulletAt({2000, 1350}, {100, 600}, &enemy)}), 1);
  // A mine within reach wins over both, even listed last; one just out of reach does not.
  Bullet mine = bulletAt({2060, 1500}, {}, &enemy);
  mine.IsMine = true;
  mine.IsBomb = true;
  mine.Prox = 1;
  mine.ExplodeRadius = 40;  // reach 14 + (28 + 20 + 26) = 88 px
  EXPECT_EQ(threat({incoming, bulletAt({2000, 1350}, {100, 600}, &enemy), mine}), 2);
  mine.Pos = {2000, 1589};
  EXPECT_EQ(threat({incoming, mine}), 0);
  // Allied mines are no threat either.
  mine.Pos = {2060, 1500};
  mine.Owner = &ally;
  EXPECT_EQ(threat({mine}), -1);
}

TEST(Sense, DodgeSidestepsAwayFromTheCourse) {
  World w = arena(2000, 2000);
  Ship& s = addBot(w, {1000, 1000});
  // Passing to the ship's right: go left (heading -pi/2 from facing up).
  Input in = dodge(w, s, bulletAt({1020, 700}, {0, 600}));
  EXPECT_TRUE(in.Thrust);
  EXPECT_TRUE(in.Left);
  EXPECT_FALSE(in.Right || in.Fire || in.Bomb || in.LayMine || in.Reverse);
  // Dead centre from the left: sidestep perpendicular to the relative velocity, here down the
  // screen, a half turn from facing up (the wrap keeps +pi, so the turn is to the right).
  in = dodge(w, s, bulletAt({700, 1000}, {600, 0}));
  EXPECT_TRUE(in.Right);
  EXPECT_FALSE(in.Left);
  // The same with the bottom walled off: the other way, straight ahead.
  s.Pos = {1000, 1930};
  in = dodge(w, s, bulletAt({700, 1930}, {600, 0}));
  EXPECT_FALSE(in.Left || in.Right);
  EXPECT_TRUE(in.Thrust);
  // Afterburner: needs a real thrust gain and more than 35 % energy.
  EXPECT_TRUE(in.Afterburner);  // the default boosted thrust is 1.5x
  s.Energy = 0.3 * s.Stats.MaxEnergy;
  EXPECT_FALSE(dodge(w, s, bulletAt({700, 1930}, {600, 0})).Afterburner);
  s.Energy = s.Stats.MaxEnergy;
  s.Stats.AfterburnerThrust = 1.1 * s.Stats.MaxThrust;
  EXPECT_FALSE(dodge(w, s, bulletAt({700, 1930}, {600, 0})).Afterburner);
}

TEST(Sense, BombSelfSafety) {
  World w = arena(2000, 2000);
  Ship& s = addBot(w, {1000, 1000});
  Ship& t = addBot(w, {1100, 1000});
  s.BombLevel = 1;  // radius 80 x 2.5 = 200
  EXPECT_EQ(bombBlastRadius(s), 200);
  s.BombDamageLevel = 1000;
  EXPECT_TRUE(bombSelfSafe(s, t, 200));   // at the rim
  EXPECT_TRUE(bombSelfSafe(s, t, 500));
  EXPECT_FALSE(bombSelfSafe(s, t, 100));  // 500 self damage > 150
  EXPECT_TRUE(bombSelfSafe(s, t, 171));   // 145 <= 150
  // Worth it when the burst finishes the target and the bot survives it with room to spare.
  t.Energy = t.BombDamageLevel;
  EXPECT_TRUE(bombSelfSafe(s, t, 100));
  s.Energy = 1.15 * 500;
  EXPECT_FALSE(bombSelfSafe(s, t, 100));
}

}  // namespace
}  // namespace sim
