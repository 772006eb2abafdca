// Border, obstacles, wormholes, safe zones and spawn points.
#include <cmath>

#include "sim/world.h"

namespace sim {

namespace {
// The speed compared is the one along the axis or normal of the contact, so a fast ship grazing a
// wall makes no bump.
constexpr double kBumpSpeed = 70;      // contacts faster than this (strictly) bump
constexpr double kContactEps = 1e-6;   // closer than this the centre counts as inside
constexpr double kWarpCooldown = 0.6;  // after a warp
constexpr double kSpawnWarpCooldown = 1;
// Added to both radii at the exit, so a warped ship starts this far beyond the reach of a hole of
// the same size there.
constexpr double kWarpClearance = 6;

}  // namespace

// Clamps the ship's centre to the border inset by its radius and reflects the velocity on the axis
// that crossed, scaled by Bounce. The tests are strict, so a ship resting exactly on a limit keeps
// its velocity. The low side is handled before the high one: in an arena too narrow for the ship
// both apply and the high limit decides the position.
void World::resolveWalls(Ship& s) {
  const double r = s.Stats.Radius;
  const double lo = Wall + r, hiX = Width - Wall - r, hiY = Height - Wall - r;
  const Vec2 entry = s.Vel;
  bool fast = false;
  if (s.Pos.X < lo) {
    s.Pos.X = lo;
    fast = std::abs(s.Vel.X) > kBumpSpeed;
    s.Vel.X = -s.Vel.X * Bounce;
  }
  if (s.Pos.X > hiX) {
    s.Pos.X = hiX;
    fast = fast || std::abs(s.Vel.X) > kBumpSpeed;
    s.Vel.X = -s.Vel.X * Bounce;
  }
  if (s.Pos.Y < lo) {
    s.Pos.Y = lo;
    fast = fast || std::abs(s.Vel.Y) > kBumpSpeed;
    s.Vel.Y = -s.Vel.Y * Bounce;
  }
  if (s.Pos.Y > hiY) {
    s.Pos.Y = hiY;
    fast = fast || std::abs(s.Vel.Y) > kBumpSpeed;
    s.Vel.Y = -s.Vel.Y * Bounce;
  }
  // One event even when a corner hits two axes, carrying the velocity from before either
  // reflection.
  if (fast) emit({.Type = EventBump, .Pos = s.Pos, .Vel = entry});
}

void World::resolveObstacles(Ship& s) {
  const double r = s.Stats.Radius;
  // Fetched once with the entry position; later pushes do not add candidates.
  const std::vector<Rect>& near = obstaclesNearRect({s.Pos.X - r, s.Pos.Y - r, 2 * r, 2 * r});
  // The position is read anew for each rectangle, so a push out of one decides the contact with
  // the next and list order matters.
  for (const Rect& rc : near) {
    const Vec2 p = s.Pos;
    const Vec2 d = p.Sub(rc.ClosestPoint(p));
    const double dist = d.Len();
    Vec2 n;
    double depth;
    // With the centre inside, the closest point is the centre itself and gives no direction to
    // divide by, so insideNormal supplies one. A centre 5 from the nearest face with r = 10 is
    // pushed 5 + 10 = 15, leaving the ship touching that face from outside.
    if (dist > kContactEps) {
      if (dist >= r) continue;
      n = d.Scale(1 / dist);
      depth = r - dist;
    } else {
      double m;
      n = insideNormal(rc, p, &m);
      depth = m + r;
    }
    s.Pos = s.Pos.Add(n.Scale(depth));
    const double vn = n.Dot(s.Vel);
    // Bounces only while moving into the surface; a ship already leaving is just pushed out.
    // Taking away (1 + Bounce) * vn turns the normal part into -Bounce * vn and leaves the sliding
    // part alone.
    if (vn < 0) {
      const Vec2 before = s.Vel;
      s.Vel = s.Vel.Sub(n.Scale((1 + Bounce) * vn));
      if (-vn > kBumpSpeed) emit({.Type = EventBump, .Pos = s.Pos, .Vel = before});
    }
  }
}

// Warps a ship touching a wormhole, the first in list order when several overlap. The call that
// uses up the cooldown still returns, so a warp comes on a later call at the earliest.
void World::resolveWormholes(Ship& s, double dt) {
  if (s.warpCooldown > 0) {
    s.warpCooldown -= dt;
    return;
  }
  const double r = s.Stats.Radius;
  const Wormhole* in = nullptr;
  for (const Wormhole& w : Wormholes) {
    if (s.Pos.Sub(w.Pos).Len() < w.Radius + r) {
      in = &w;
      break;
    }
  }
  if (!in) return;
  const Wormhole hole = *in;  // spawnPoint below must not see a reference into the list
  Vec2 exit = hole.Dest;
  // A destination of exactly (0, 0) means a spawn point, which may draw from the generator.
  if (exit.X == 0 && exit.Y == 0) exit = spawnPoint(r);
  Vec2 dir = s.Vel;
  // Too slow for its motion to give a direction: it leaves along its facing, with its velocity
  // unchanged.
  if (s.Vel.Len() < 1) dir = fromAngle(s.Angle);
  const double len = dir.Len();
  const Vec2 u = len > 0 ? dir.Scale(1 / len) : dir;
  s.Pos = exit.Add(u.Scale(r + hole.Radius + kWarpClearance));
  s.warpCooldown = kWarpCooldown;
  s.Warped = true;
  emit({.Type = EventWarp, .Pos = exit, .Vel = s.Vel});
}

// Must run again after SafeZones changes: once the index exists, point queries ask it alone and
// ignore SafeZone.
void World::BuildSafeIndex() {
  if (SafeZones.empty()) {
    safeIndex.reset();
    return;
  }
  safeIndex = NewRectIndex(SafeZones, Width, Height);
}

bool World::inSafeZone(Vec2 p) { return nearAnySafeZone(p, 0); }

bool World::nearAnySafeZone(Vec2 p, double margin) {
  if (safeIndex) return safeIndex->Blocked(p, margin);
  if (SafeZone.W > 0 && SafeZone.Expand(margin).Contains(p)) return true;
  for (const Rect& z : SafeZones)
    if (z.Expand(margin).Contains(p)) return true;
  return false;
}

// Nearest by distance to the zone's centre, not its edge, among zones that hold p once grown by
// margin. Overwrites the shared safeScratch.
std::optional<Rect> World::nearestSafeRect(Vec2 p, double margin) {
  auto scan = [&](const std::vector<Rect>& list, std::optional<Rect>& best, double& bestDist) {
    for (const Rect& z : list) {
      if (z.W <= 0 || !z.Expand(margin).Contains(p)) continue;
      const double d = p.Sub(z.Center()).Len();
      if (!best || d < bestDist) best = z, bestDist = d;
    }
  };
  std::optional<Rect> best;
  double bestDist = 0;
  safeScratch.clear();
  if (safeIndex) {
    safeIndex->InRect(safeScratch, {p.X - margin, p.Y - margin, 2 * margin, 2 * margin});
    scan(safeScratch, best, bestDist);
    return best;
  }
  safeScratch.push_back(SafeZone);
  scan(safeScratch, best, bestDist);
  std::optional<Rect> fromList;
  double listDist = 0;
  scan(SafeZones, fromList, listDist);
  // On equal distances the single SafeZone stays ahead of the list.
  if (fromList && (!best || listDist < bestDist)) best = fromList;
  return best;
}

bool World::insideAnyObstacle(Vec2 p, double margin) {
  for (const Rect& o : obstaclesNearRect({p.X - margin, p.Y - margin, 2 * margin, 2 * margin}))
    if (o.Expand(margin).Contains(p)) return true;
  return false;
}

// Picks from the first source that exists: spawn points, then safe zones, then the open arena. The
// number and order of draws are part of the result, since a seeded generator must replay the same
// way.
Vec2 World::spawnPoint(double r) {
  if (!SpawnPoints.empty()) {
    const int64_t n = static_cast<int64_t>(SpawnPoints.size());
    // Drawn even for a single point, so the sequence does not depend on the map's count.
    const int64_t start = Rng ? Rng->Intn(n) : 0;
    for (int64_t i = 0; i < n; i++) {
      const Vec2 p = SpawnPoints[static_cast<size_t>((start + i) % n)];
      if (!insideAnyObstacle(p, 8 + r)) return p;
    }
    return SpawnPoints[static_cast<size_t>(start)];
  }
  const int64_t count = static_cast<int64_t>(SafeZones.size()) + (SafeZone.W > 0 ? 1 : 0);
  if (count == 0) {
    Vec2 c{Width / 2, Height / 2};
    if (!Rng) return c;
    // Stops at the first clear point; after twenty blocked ones the last is used anyway.
    for (int i = 0; i < 20; i++) {
      const double u1 = Rng->Float64();
      c.X = 80 + (Width - 160) * u1;
      const double u2 = Rng->Float64();
      c.Y = 80 + (Height - 160) * u2;
      if (!insideAnyObstacle(c, 20 + r)) break;
    }
    return c;
  }
  const int64_t k = (Rng && count > 1) ? Rng->Intn(count) : 0;
  Rect z;
  // SafeZone, when present, takes number 0 and shifts the list by one.
  if (SafeZone.W > 0)
    z = k == 0 ? SafeZone : SafeZones[static_cast<size_t>(k - 1)];
  else
    z = SafeZones[static_cast<size_t>(k)];
  const double m = 12 + r;
  // The comparison is strict: with r = 10, m is 22, so a zone 44 wide has no room to draw in and
  // gives its centre.
  if (Rng && z.W > 2 * m && z.H > 2 * m) {
    const double u1 = Rng->Float64();
    const double x = z.X + m + (z.W - 2 * m) * u1;
    const double u2 = Rng->Float64();
    const double y = z.Y + m + (z.H - 2 * m) * u2;
    return {x, y};
  }
  return z.Center();
}

// Resets motion, energy and warp state only; score and fire timer carry over. The cooldown keeps a
// ship that spawns on a wormhole from being taken at once.
void World::respawn(Ship& s) {
  s.Alive = true;
  s.Energy = s.Stats.MaxEnergy;
  s.Vel = {};
  s.Angle = 0;
  s.Pos = spawnPoint(s.Stats.Radius);
  s.warpCooldown = kSpawnWarpCooldown;
  s.Warped = true;
  emit({.Type = EventSpawn, .Pos = s.Pos});
}

}  // namespace sim
