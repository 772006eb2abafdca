// Guns, bombs and mines: each paid from the energy pool, each with its own cooldown.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "sim/weapons.h"
#include "sim/world.h"

namespace sim {

namespace {
constexpr double kGunFactor[3] = {1.0, 2.8, 4.0};  // volley cost by gun level
constexpr int64_t kDefaultShrapnel[3] = {7, 11, 16};
constexpr double kMineLife = 120;
constexpr double kBombContact = 10;

// One bullet's place in a volley. The offset is already in pixels, scaled by the hull radius, and
// negative values lie to the left of the heading.
struct barrel {
  double offset;  // along the ship's right-hand side
  double angle;   // added to the heading
};
}  // namespace

int64_t clampLevel(int64_t level) { return std::clamp<int64_t>(level, 1, 3); }

// A pixel count below 1 falls back to 80, so level 2 gives 80 * 2 * 2.5 = 400. The level is used
// as given, so stepFire clamps it before calling.
double bombBlastRadius(const Ship& s, int64_t blevel) {
  const double px = s.BombExplodePixels >= 1 ? static_cast<double>(s.BombExplodePixels) : 80;
  return px * static_cast<double>(blevel) * 2.5;
}

int64_t ShrapnelFragments(int64_t level, const ShipStats& st) {
  level = clampLevel(level);
  // In doubles: an absurd rate must saturate, not overflow.
  double count = st.ShrapnelRate > 0 ? static_cast<double>(st.ShrapnelRate) * static_cast<double>(level)
                                     : static_cast<double>(kDefaultShrapnel[level - 1]);
  // The multiplier works on the default table too: level 2 with 1.5 gives 16.5, and std::round
  // takes halves away from zero, so 17.
  if (st.ShrapnelMul > 0) count = std::round(st.ShrapnelMul * count);
  // Clamping while still a double keeps the cast inside the integer's range.
  return static_cast<int64_t>(std::clamp(count, 0.0, 31.0));
}

// Runs guns, bombs and mines in that order on one energy pool, so a volley can leave too little
// for a bomb in the same step. Each timer counts down before its weapon is tried, and also when
// nothing fires or the ship sits in a safe zone.
void World::stepFire(Ship& s, double dt) {
  const ShipStats& st = s.Stats;
  const Input& in = s.Control;
  const double r = st.Radius;
  const Vec2 f = fromAngle(s.Angle);
  const bool safe = inSafeZone(s.Pos);
  const double md = (st.MuzzleForward > 0 ? st.MuzzleForward : 1.1) * r;

  // Guns.
  if (s.fireTimer > 0) s.fireTimer -= dt;
  const int64_t level = clampLevel(s.GunLevel);
  double cost = st.BulletFireEnergy;
  double cooldown = st.FireCooldown;
  if (st.Multifire) {
    if (st.MultifireFireEnergy > 0) cost = st.MultifireFireEnergy;
    if (st.MultifireCooldown > 0) cooldown = st.MultifireCooldown;
  }
  // The level factor also scales multifire's own cost: 30 at level 2 becomes 84.
  cost *= kGunFactor[level - 1];
  // A cooling bomb also holds the guns (read before this step's bomb countdown).
  if (in.Fire && !safe && s.fireTimer <= 0 && s.bombTimer <= 0 && s.Energy >= cost) {
    s.Energy -= cost;
    s.fireTimer = cooldown;
    const Vec2 muzzle = s.Pos.Add(f.Scale(md));
    // A quarter turn clockwise from the heading is the ship's right: facing up, side is about (1,
    // 0).
    const Vec2 side = fromAngle(s.Angle + std::numbers::pi / 2);
    const double sep = (st.GunSep > 0 ? st.GunSep : 0.4) * r;
    const double drift = st.MultifireDrift > 0 ? st.MultifireDrift : 0.07;
    const double spread = st.MultifireSpread > 0 ? st.MultifireSpread : 1.3;
    barrel barrels[4];
    int n = 0;
    // MultifirePair counts only together with Multifire, and Multifire wins over SingleFire.
    if (st.Multifire && st.MultifirePair) {
      barrels[n++] = {-sep, 0};
      barrels[n++] = {sep, 0};
      barrels[n++] = {-sep * spread, -drift};
      barrels[n++] = {sep * spread, drift};
    } else if (st.Multifire) {
      barrels[n++] = {0, 0};
      barrels[n++] = {-sep * spread, -drift};
      barrels[n++] = {sep * spread, drift};
    } else if (st.SingleFire) {
      barrels[n++] = {s.fireParity ? -sep : sep, 0};
      s.fireParity = !s.fireParity;
    } else {
      barrels[n++] = {-sep, 0};
      barrels[n++] = {sep, 0};
    }
    for (int i = 0; i < n; i++) {
      const Vec2 d = fromAngle(s.Angle + barrels[i].angle);
      Bullet b;
      b.ID = NewID();
      b.Pos = muzzle.Add(side.Scale(barrels[i].offset));
      b.Vel = s.Vel.Add(d.Scale(st.BulletSpeed));
      b.Life = st.BulletLife;
      b.Level = level;
      b.Bounces = st.BulletBounces;
      b.Owner = &s;
      // The shares of a volley add up to one whole whatever its shape, so four barrels carry 0.25
      // each.
      b.DmgFrac = 1.0 / n;
      Bullets.push_back(b);
    }
    emit({.Type = EventFire, .Pos = muzzle, .Level = level});
  }

  // Bombs.
  if (s.bombTimer > 0) s.bombTimer -= dt;
  const int64_t blevel = clampLevel(s.BombLevel);
  // Level 1 pays no surcharge; level 3 pays 300 + 100 = 400 with the fallback. Computed outside
  // the branch because mines may use it as their price.
  const double bombCost = (st.BombFireEnergy > 0 ? st.BombFireEnergy : 300) + 50.0 * static_cast<double>(blevel - 1);
  if (in.Bomb && !safe && s.bombTimer <= 0 && s.Energy >= bombCost) {
    s.Energy -= bombCost;
    s.bombTimer = st.BombCooldown > 0 ? st.BombCooldown : 1.5;
    const Vec2 p = s.Pos.Add(f.Scale(md));
    Bullet b;
    b.ID = NewID();
    b.Pos = p;
    b.Vel = s.Vel.Add(f.Scale((st.BombSpeedFactor > 0 ? st.BombSpeedFactor : 0.45) * st.BulletSpeed));
    b.Life = 2.2 * st.BulletLife;
    b.HitRadius = kBombContact;
    b.Level = blevel;
    b.IsBomb = true;
    b.Shrapnel = st.BombShrapnel;
    b.Prox = s.BombProx;
    b.Bounces = st.BombBounces;
    b.ExplodeRadius = bombBlastRadius(s, blevel);
    b.Owner = &s;
    Bullets.push_back(b);
    emit({.Type = EventFire, .Pos = p, .IsBomb = true, .Level = blevel});
  }

  // Mines: they ignore the gun and bomb cooldowns.
  if (s.mineTimer > 0) s.mineTimer -= dt;
  // Returning early works because mines come last; a weapon added below this line would be skipped
  // too.
  if (!in.LayMine || safe) return;
  if (st.MaxMines <= 0 || s.mineTimer > 0) return;
  const double mineCost = st.MineEnergy > 0 ? st.MineEnergy : bombCost;
  int64_t mines = 0;
  // The limit is checked against the mines now on the list, so one that leaves Bullets frees its
  // place.
  for (const Bullet& b : Bullets)
    if (b.IsMine && b.Owner == &s) mines++;
  if (mines >= st.MaxMines || s.Energy < mineCost) return;
  s.Energy -= mineCost;
  s.mineTimer = st.MineDelay > 0 ? st.MineDelay : 0.6;
  Bullet b;
  b.ID = NewID();
  b.Pos = s.Pos;
  b.Life = kMineLife;
  b.HitRadius = kBombContact;
  b.Level = blevel;
  b.IsBomb = true;
  b.IsMine = true;
  b.Shrapnel = st.BombShrapnel;
  b.Prox = std::max<int64_t>(s.BombProx, 1);
  b.ExplodeRadius = bombBlastRadius(s, blevel);
  b.Owner = &s;
  Bullets.push_back(b);
  emit({.Type = EventMineLaid, .Pos = s.Pos, .IsBomb = true, .Level = blevel});
}

int64_t defaultShrapnel(int64_t level) { return kDefaultShrapnel[clampLevel(level) - 1]; }

}  // namespace sim
