// The two projectile passes of a step: walls first (stepBullets), then ships (handleCollisions).
#include <algorithm>
#include <cmath>

#include "sim/world.h"

namespace sim {

namespace {
constexpr double kWallPush = 3;  // px along the surface normal after a wall contact
}

std::optional<Vec2> World::bulletSurfaceNormal(Vec2 p) {
  if (p.X < Wall) return Vec2{1, 0};
  if (p.X > Width - Wall) return Vec2{-1, 0};
  if (p.Y < Wall) return Vec2{0, 1};
  if (p.Y > Height - Wall) return Vec2{0, -1};
  // The first candidate that contains p, in the order obstaclesNearRect would list them; walked
  // in place because every projectile asks this every step.
  if (obsIndex && obsIndex->stamp.size() == Obstacles.size()) {
    const Rect* hit = nullptr;
    obsGen++;
    obsIndex->Walk({p.X, p.Y, 0, 0}, obsGen, [&](int32_t i) {
      const Rect& o = Obstacles[static_cast<size_t>(i)];
      if (!o.Contains(p)) return false;
      hit = &o;
      return true;
    });
    if (hit) return insideNormal(*hit, p);
    return std::nullopt;
  }
  for (const Rect& o : Obstacles)
    if (o.Contains(p)) return insideNormal(o, p);
  return std::nullopt;
}

void World::stepBullets(double dt) {
  // Ships do not move during the two passes, so their safe-zone test is made once.
  for (auto& s : Ships) s->safeNow = inSafeZone(s->Pos);
  std::vector<Bullet>& fresh = freshScratch;
  fresh.clear();
  const size_t n = Bullets.size();
  size_t keep = 0;
  for (size_t i = 0; i < n; i++) {
    Bullet& b = Bullets[i];
    // The projectiles of a ship inside a safe zone vanish.
    if (b.Owner && b.Owner->safeNow) continue;
    b.Life -= dt;
    b.Pos = b.Pos.Add(b.Vel.Scale(dt));
    if (b.Life <= 0) continue;  // a bomb that runs out of time does not detonate
    bool stays = true;
    if (!b.IsMine) {
      if (const std::optional<Vec2> normal = bulletSurfaceNormal(b.Pos)) {
        const Vec2 nrm = *normal;
        const double vn = b.Vel.Dot(nrm);
        if (vn > 0) {
          b.Pos = b.Pos.Add(nrm.Scale(kWallPush));  // already leaving the surface
        } else if (b.Bounces != 0) {
          if (b.Bounces > 0) b.Bounces--;
          b.Vel = b.Vel.Sub(nrm.Scale(2 * vn));
          b.Pos = b.Pos.Add(nrm.Scale(kWallPush));
        } else if (b.IsBomb) {
          applyBombSplash(b);
          if (b.Shrapnel) makeShrapnel(b, fresh);
          stays = false;
        } else {
          emit({.Type = EventHit, .Pos = b.Pos, .Vel = b.Vel});
          stays = false;
        }
      }
    }
    if (stays) {
      if (keep != i) Bullets[keep] = b;
      keep++;
    }
  }
  Bullets.resize(keep);
  Bullets.insert(Bullets.end(), fresh.begin(), fresh.end());
}

void World::handleCollisions() {
  // Only ships alive and outside safe zones at the start of the pass can be touched; a ship
  // killed during the pass is skipped through its Alive flag.
  for (auto& s : Ships) s->safeNow = inSafeZone(s->Pos);
  auto touchable = [](const Ship& s) { return s.Alive && !s.Benched && !s.safeNow; };
  shipIndex.Build(Ships, Width, Height, touchable);
  std::vector<Bullet>& fresh = freshScratch;
  fresh.clear();
  const size_t n = Bullets.size();
  size_t keep = 0;
  for (size_t i = 0; i < n; i++) {
    Bullet& b = Bullets[i];
    // The reach grows with the target's radius: bound it over the radii of the indexed ships.
    const double k = 1 + (b.IsBomb ? 2 * static_cast<double>(b.Prox) : 0);
    const double bound = std::max(std::abs(b.HitRadius + k * shipIndex.minR), std::abs(b.HitRadius + k * shipIndex.maxR));
    int32_t hit = -1;
    shipIndex.Walk({b.Pos.X - bound, b.Pos.Y - bound, 2 * bound, 2 * bound}, [&](int32_t idx) {
      if (hit >= 0 && idx > hit) return;  // the first ship in list order wins
      const Ship& s = *Ships[static_cast<size_t>(idx)];
      if (&s == b.Owner || !s.Alive) return;
      if (b.Owner && b.Owner->AllyOf(s)) return;
      const double r = s.Stats.Radius;
      double reach = b.HitRadius + r;
      if (b.IsBomb) reach += 2 * static_cast<double>(b.Prox) * r;
      if (s.Pos.Sub(b.Pos).LenSq() <= reach * reach) hit = idx;
    });
    if (hit < 0) {
      if (keep != i) Bullets[keep] = b;
      keep++;
      continue;
    }
    Ship& s = *Ships[static_cast<size_t>(hit)];
    if (b.IsBomb) {
      // A bomb or mine deals no contact damage of its own: its blast does.
      applyBombSplash(b);
      if (b.Shrapnel) makeShrapnel(b, fresh);
      continue;
    }
    s.Energy -= incomingDamage(s, b, 0) * b.dmgFrac();
    emit({.Type = EventHit,
          .Pos = b.Pos,
          .Vel = b.Vel,
          .Level = b.Level,
          .LowHealth = s.Energy > 0 && s.Stats.MaxEnergy > 0 && s.Energy < 0.3 * s.Stats.MaxEnergy});
    if (s.Energy <= 0) {
      s.Energy = 0;
      kill(s, b.Owner, &b);
    }
  }
  Bullets.resize(keep);
  // Fragments of a burst on a ship first meet ships in the next step.
  Bullets.insert(Bullets.end(), fresh.begin(), fresh.end());
}

}  // namespace sim
