/*
 * Answers the bot's questions about its surroundings by probing points and solving for
 * straight-line motion. Most wall probes go through blockedAt, which joins the border strip and
 * the obstacles, while obstacleAhead and lineBlocked look at obstacles alone. Projectile defence
 * runs in two stages: mostThreateningBullet picks a bullet by its closest approach, and dodge
 * recomputes that approach to steer away from it. All motion is taken relative to the ship.
 */
#include "sim/sense.h"

#include <cmath>
#include <limits>
#include <numbers>

#include "sim/bot.h"
#include "sim/bot_math.h"
#include "sim/world.h"

namespace sim {

// Gives a value in [0, 1), drawing again if 1 comes up. Without a generator it is 0, so callers
// become deterministic.
double frand(World& w) {
  if (!w.Rng) return 0;
  double u = w.Rng->Float64();
  while (u >= 1) u = w.Rng->Float64();
  return u;
}

bool blockedAt(World& w, Vec2 p, double margin) {
  // Strict comparisons: a point exactly on the limit is free.
  if (p.X < w.Wall + margin || p.Y < w.Wall + margin || p.X > w.Width - w.Wall - margin ||
      p.Y > w.Height - w.Wall - margin) {
    return true;
  }
  return w.insideAnyObstacle(p, margin);
}

bool lineBlocked(World& w, Vec2 a, Vec2 b) {
  for (const Rect& r : w.obstaclesNearSegment(a, b, 0))
    if (r.IntersectsSegment(a, b)) return true;
  return false;
}

// Opposite sides count as well as adjacent ones, so a corridor is enclosed just like a corner.
bool enclosed(World& w, Vec2 p) {
  const Vec2 dirs[4] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
  int blocked = 0;
  for (Vec2 d : dirs)
    if (blockedAt(w, p.Add(d.Scale(150)), 10)) blocked++;
  return blocked >= 2;
}

Vec2 wallRepulsion(World& w, const Ship& s) {
  const double r = s.Stats.Radius;
  Vec2 sum;
  for (int i = 0; i < 8; i++) {
    const double a = i * (std::numbers::pi / 4);
    const Vec2 d{std::cos(a), std::sin(a)};  // screen axes: i = 2 points down
    if (blockedAt(w, s.Pos.Add(d.Scale(2 * r + 40)), 0.5 * r)) sum = sum.Sub(d);
  }
  const double len = sum.Len();
  // Opposite probes cancel out but leave rounding residue from cos and sin; the threshold keeps
  // that from becoming a full-length direction.
  return len > 0.001 ? Vec2{sum.X / len, sum.Y / len} : Vec2{};
}

// Makes up to 14 draws and stops at the first free point, so the number of draws depends on the
// surroundings.
Vec2 openBreakout(World& w, const Ship& s) {
  for (int i = 0; i < 14; i++) {
    const double u = frand(w);
    const double a = 2 * std::numbers::pi * u;
    const Vec2 p = s.Pos.Add(fromAngle(a).Scale(280));
    if (!blockedAt(w, p, s.Stats.Radius + 18)) return p;
  }
  return {w.Width / 2, w.Height / 2};
}

obstacleHit obstacleAhead(World& w, const Ship& s) {
  const double r = s.Stats.Radius;
  const double speed = s.Vel.Len();
  // Below 30 px/s the velocity says little about the course, so the facing direction is used.
  Vec2 d = speed >= 30 ? s.Vel : forwardOf(s);
  const double dl = d.Len();
  if (dl != 0) d = {d.X / dl, d.Y / dl};
  // With r = 10 and speed 200 this looks 110 + 20 = 130 px ahead.
  const double look = 0.55 * speed + 2 * r;
  const double m = r + 10;
  const std::vector<Rect>& cands = w.obstaclesNearSegment(s.Pos, s.Pos.Add(d.Scale(look)), m);
  for (int i = 1; i <= 6; i++) {
    const Vec2 p = s.Pos.Add(d.Scale(i * look / 6));
    for (const Rect& c : cands)
      if (c.Expand(m).Contains(p)) return {true, c};
  }
  return {};
}

bool WallAhead(World& w, const Ship& s) {
  const double r = s.Stats.Radius;
  if (s.Vel.Len() >= 30) return blockedAt(w, s.Pos.Add(s.Vel.Scale(0.18)), r + 8);
  return blockedAt(w, s.Pos.Add(forwardOf(s).Scale(2 * r + 8)), r + 8);
}

bool HasFightableTarget(World& w, const Ship& s) { return nearestFightableEnemy(w, s) != nullptr; }

// An explosion size below 1 falls back to 80, so level 1 gives 1 x 80 x 2.5 = 200 px.
double bombBlastRadius(const Ship& s) {
  const double p = s.BombExplodePixels < 1 ? 80 : static_cast<double>(s.BombExplodePixels);
  return static_cast<double>(clampLevel(s.BombLevel)) * p * 2.5;
}

bool bombSelfSafe(const Ship& s, const Ship& target, double dist) {
  const double radius = bombBlastRadius(s);
  if (radius <= 0 || dist >= radius) return true;
  // The blast model: a ship at distance x from a burst of radius R takes its own
  // BombDamageLevel x (R - x) / R.
  const double self = (radius - dist) * static_cast<double>(s.BombDamageLevel) / radius;
  if (0.15 * s.Stats.MaxEnergy >= self) return true;
  // A costlier burst is accepted only when the target's energy is within a full blast and the bot
  // survives with 15 % to spare. At half the radius with damage level 400, self is 200, so the bot
  // needs more than 230.
  return target.Energy <= static_cast<double>(target.BombDamageLevel) && s.Energy > 1.15 * self;
}

// Solves |p + v t| = speed x t for the time of impact. A resting target 300 px away and speed 600
// give t = 0.5. The heading is 0 up the screen and grows clockwise.
double aimLeadSpeed(const Ship& s, const Ship& target, double speed) {
  const double sp = speed > 0 ? speed : 1;
  const Vec2 p = target.Pos.Sub(s.Pos);
  // Projectiles inherit the firing ship's velocity, so aim in the ship's frame.
  const Vec2 v = target.Vel.Sub(s.Vel);
  const double a = v.Dot(v) - sp * sp;
  const double b = 2 * p.Dot(v);
  const double c = p.Dot(p);
  const double fallback = p.Len() / sp;
  double t;
  // Relative speed equals projectile speed: the quadratic term vanishes and dividing by 2a would
  // blow up.
  if (std::abs(a) < 1e-6) {
    t = std::abs(b) > 1e-6 ? -c / b : 0;
    if (t < 0) t = fallback;
  } else {
    const double disc = b * b - 4 * a * c;
    if (disc < 0) {
      t = fallback;
    } else {
      const double sq = std::sqrt(disc);
      const double t1 = (-b + sq) / (2 * a);
      const double t2 = (-b - sq) / (2 * a);
      t = std::numeric_limits<double>::infinity();
      // The earliest positive root wins; negative ones lie in the past.
      if (t1 > 0) t = t1;
      if (t2 > 0 && t2 < t) t = t2;
      if (std::isinf(t)) t = fallback;
    }
  }
  return std::atan2(p.X + v.X * t, -(p.Y + v.Y * t));
}

approach closestApproach(const Ship& s, const Bullet& b) {
  const Vec2 p = b.Pos.Sub(s.Pos);
  const Vec2 v = b.Vel.Sub(s.Vel);
  const double vv = v.Dot(v);
  // Without relative motion there is no closest moment; -1 makes callers skip it.
  if (vv < 1e-6) return {-1, p};
  const double t = -p.Dot(v) / vv;
  return {t, p.Add(v.Scale(t))};
}

const Bullet* mostThreateningBullet(World& w, const Ship& s) {
  const double r = s.Stats.Radius;
  const Bullet* best = nullptr;
  double bestT = std::numeric_limits<double>::max();
  for (const Bullet& b : w.Bullets) {
    if (b.Owner == &s) continue;
    if (b.Owner != nullptr && b.Owner->AllyOf(s)) continue;
    double m = 26;
    if (b.IsMine) {
      // With Prox 1, r = 10 and a blast radius of 200 the margin is 20 + 100 + 26 = 146.
      m = static_cast<double>(b.Prox) * 2 * r + 0.5 * b.ExplodeRadius + 26;
      // A mine in reach is the threat, whatever else flies.
      if (b.Pos.Sub(s.Pos).LenSq() <= (r + m) * (r + m)) {
        best = &b;
        // No approach time can beat 0, so only a later mine in reach can replace this one.
        bestT = 0;
        continue;
      }
    }
    const double reach = r + 1170 + m;
    if (b.Pos.Sub(s.Pos).LenSq() > reach * reach) continue;
    const approach ap = closestApproach(s, b);
    if (ap.t < 0 || ap.t > 0.9) continue;
    if (ap.t < bestT && ap.offset.LenSq() <= (m + r) * (m + r)) {
      best = &b;
      bestT = ap.t;
    }
  }
  return best;
}

Input dodge(World& w, const Ship& s, const Bullet& b) {
  const double r = s.Stats.Radius;
  const approach ap = closestApproach(s, b);
  // The offset points from the ship to the bullet at its nearest, so the opposite widens the miss.
  Vec2 away = ap.offset.Scale(-1);
  if (away.Len() < 0.001) {
    // Dead-centre course: sidestep perpendicular to the relative velocity.
    const Vec2 v = b.Vel.Sub(s.Vel);
    away = {-v.Y, v.X};
  }
  const double len = away.Len();
  if (len > 1) {
    const Vec2 unit{away.X / len, away.Y / len};
    // If the spot 2r + 50 px that way is blocked, dodge to the other side instead.
    if (blockedAt(w, s.Pos.Add(unit.Scale(2 * r + 50)), r)) away = away.Scale(-1);
  }
  Input in;
  in.Thrust = true;
  steerInput(in, normalizeAngle(headingTo(away) - s.Angle));
  in.Afterburner = afterburnerThrustGain(s.Stats) > 0.2 && energyFrac(s) > 0.35;
  return in;
}

}  // namespace sim
