// Bot movement: path following, goals, getting unstuck, keeping out of bases, and patrols.
#include <cmath>

#include "sim/bot.h"
#include "sim/bot_math.h"
#include "sim/nav.h"
#include "sim/sense.h"
#include "sim/world.h"

namespace sim {

namespace {

Vec2 arenaCentre(const World& w) { return {w.Width / 2, w.Height / 2}; }

// Thrusts whatever the heading error, so the ship already moves while it is still turning.
Input steerToward(const Ship& s, Vec2 dir) {
  Input in;
  in.Thrust = true;
  steerInput(in, normalizeAngle(headingTo(dir) - s.Angle));
  return in;
}

}  // namespace

Ship* nearestFightableEnemy(World& w, const Ship& s) {
  Ship* best = nullptr;
  double bestDistSq = 0;
  for (const std::unique_ptr<Ship>& o : w.Ships) {
    if (o.get() == &s || !o->Alive || o->AllyOf(s)) continue;
    const double d = o->Pos.Sub(s.Pos).LenSq();
    // The safe-zone test only for a ship that would win: it is the costly one.
    if ((best == nullptr || d < bestDistSq) && !w.inSafeZone(o->Pos)) {
      best = o.get();
      bestDistSq = d;
    }
  }
  return best;
}

Vec2 engageGoal(World& w, const Ship& s) {
  const Ship* e = nearestFightableEnemy(w, s);
  return e != nullptr ? e->Pos : arenaCentre(w);
}

Input navigateTo(World& w, Ship& s, bool useAfterburner, Vec2 goal, double dt) {
  const double r = s.Stats.Radius;
  s.navTimer -= dt;
  // Replans when there is no path, the timer has run out, or the goal has moved more than 140 px
  // from the one planned for. Smaller shifts of a moving target keep the old path.
  const bool want = s.navPath.empty() || s.navTimer <= 0 || goal.Sub(s.navGoal).Len() > 140;
  // A bot without a path always plans; one with a path waits for the step's budget.
  if (want && (s.navPath.empty() || w.navBudget > 0)) {
    // A bot without a path may plan on a spent budget, so the check keeps the count from going
    // negative.
    if (w.navBudget > 0) w.navBudget--;
    s.navPath = w.FindPath(s.Pos, goal);
    s.navGoal = goal;
    s.navIdx = 0;
    const double u = frand(w);
    // The random 0.5 to 0.8 s spreads the replanning of different bots over different steps.
    s.navTimer = 0.5 + 0.3 * u;
  }

  // With an empty path the bot steers straight for the goal.
  Vec2 waypoint = goal;
  if (!s.navPath.empty()) {
    const int64_t last = static_cast<int64_t>(s.navPath.size()) - 1;
    // A path point counts as reached within 0.9 of a grid cell, or 36 px when there is no grid.
    // The last point is never skipped, so navIdx stays inside the path.
    const double reached = 0.9 * (w.nav ? w.nav->cell : 40);
    if (s.navIdx < 0 || s.navIdx > last) s.navIdx = 0;
    while (s.navIdx < last && s.Pos.Sub(s.navPath[s.navIdx]).Len() < reached) s.navIdx++;
    waypoint = s.navPath[s.navIdx];
    // Cut corners: head for the farthest path point in plain sight.
    for (int64_t j = last; j > s.navIdx; j--) {
      if (!lineBlocked(w, s.Pos, s.navPath[j])) {
        waypoint = s.navPath[j];
        break;
      }
    }
  }

  Input in;
  const double err = normalizeAngle(headingTo(waypoint.Sub(s.Pos)) - s.Angle);
  steerInput(in, err);
  // Thrust waits until the nose is within 1 radian of the waypoint, so the ship does not speed off
  // sideways while turning.
  in.Thrust = std::abs(err) < 1;
  const double speed = s.Vel.Len();
  if (useAfterburner && std::abs(err) < 0.4) {
    // Looks half a second ahead along the nose: at speed 400 and radius 14 that is 28 + 200 = 228
    // px.
    const Vec2 ahead = s.Pos.Add(forwardOf(s).Scale(2 * r + 0.5 * speed));
    in.Afterburner = !blockedAt(w, ahead, r);
  }
  // Follows the velocity rather than the nose, because a drifting ship can hit a wall it is not
  // facing. It must stay last, since it overrides the thrust and burner chosen above.
  if (speed > 60 && blockedAt(w, s.Pos.Add(s.Vel.Scale(0.22)), r + 8)) {
    // About to hit a wall: brake hard when fast, otherwise coast.
    in.Thrust = false;
    in.Afterburner = false;
    in.Reverse = speed > 0.5 * s.Stats.MaxSpeed;
  }
  return in;
}

behaviourInput movementSafety(World& w, Ship& s, bool engaged, double dt) {
  // Outside a fight 1.3 s without progress is enough; an engaged bot gets 3 s, as holding a
  // position in combat is normal.
  if (!(s.stuckTimer > 3 || (s.stuckTimer > 1.3 && !engaged))) return {};
  const Vec2 rep = wallRepulsion(w, s);
  if (rep.X != 0 || rep.Y != 0) return {steerToward(s, rep), true};
  // Nothing to push off from: head for a random open spot, a new one every second.
  s.breakTimer -= dt;
  if (s.breakTimer <= 0) {
    s.breakGoal = openBreakout(w, s);
    s.breakTimer = 1;
  }
  return {navigateTo(w, s, engaged || energyFrac(s) >= 0.6, s.breakGoal, dt), true};
}

behaviourInput avoidSafeZone(World& w, Ship& s) {
  if (w.inSafeZone(s.Pos)) return {};
  const double margin = 70 + s.Stats.Radius;
  std::optional<Rect> zone = w.nearestSafeRect(s.Pos, margin);
  if (!zone) {
    // With no base close by, a second look ahead catches one the ship is flying toward: at speed
    // 300 and radius 14 the probe lies 120 + 28 = 148 px out.
    const Vec2 probe = s.Pos.Add(forwardOf(s).Scale(0.4 * s.Vel.Len() + 2 * s.Stats.Radius));
    zone = w.nearestSafeRect(probe, margin);
  }
  if (!zone) return {};
  Vec2 away = s.Pos.Sub(zone->ClosestPoint(s.Pos));
  // Within 1 px of the zone's edge the direction away from it is unreliable, so the zone's centre
  // is used, and a fixed direction if that coincides too.
  if (away.Len() < 1) away = s.Pos.Sub(zone->Center());
  if (away.Len() < 1) away = {0, -1};
  behaviourInput out;
  out.ok = true;
  const double err = normalizeAngle(headingTo(away) - s.Angle);
  steerInput(out.in, err);
  out.in.Thrust = std::abs(err) < 1.2;
  return out;
}

Vec2 patrolPoint(World& w, Ship& s) {
  const bool bouncing = s.Stats.BulletBounces != 0;
  bool preferEnclosed = false;
  if (bouncing && w.Rng) {
    const double u = frand(w);
    preferEnclosed = u < 0.55;
  }
  const double obstacleMargin = bouncing ? 30 : 70;
  bool haveFallback = false;
  Vec2 fallback;
  // Makes up to 32 tries and none without a generator, which leaves the arena centre. A bouncing
  // bot that wants an enclosed spot keeps the first open one as a fallback.
  for (int i = 0; i < 32 && w.Rng; i++) {
    const double ux = frand(w);
    const double x = 300 + (w.Width - 600) * ux;
    const double uy = frand(w);
    const double y = 300 + (w.Height - 600) * uy;
    const Vec2 p{x, y};
    if (w.nearAnySafeZone(p, 200) || w.insideAnyObstacle(p, obstacleMargin) || p.Sub(s.Pos).Len() < 700) continue;
    if (!preferEnclosed) return p;
    if (enclosed(w, p)) return p;
    if (!haveFallback) {
      fallback = p;
      haveFallback = true;
    }
  }
  return haveFallback ? fallback : arenaCentre(w);
}

Input patrolMove(World& w, Ship& s, double dt) {
  s.patrolTimer -= dt;
  // A patrol point of (0, 0) stands for none chosen yet.
  const bool havePoint = s.patrol.X != 0 || s.patrol.Y != 0;
  // A new point is picked once the bot is within 220 px, or after 4 to 8 s, so an unreachable
  // point cannot hold it for long.
  if (!(s.patrolTimer > 0 && havePoint && s.Pos.Sub(s.patrol).Len() >= 220)) {
    s.patrol = patrolPoint(w, s);
    const double u = frand(w);
    s.patrolTimer = 4 + 4 * u;
  }
  return navigateTo(w, s, false, s.patrol, dt);
}

}  // namespace sim
