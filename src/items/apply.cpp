/*
 * Folds a list of item modifiers into a copy of the hull's statistics. One pass over the list
 * writes overrides at once, adds up points and multiplies up percentage factors; the totals and
 * limits are applied only after the loop. A percentage therefore also scales an override set by a
 * later modifier. The point limits are measured from the untouched base, which must stay separate
 * from the running copy s.
 */
#include "items/apply.h"

#include <algorithm>

namespace items {
namespace {

// Sums of item adds saturate: a list of absurd items must not overflow.
int64_t satAdd(int64_t a, int64_t b) {
  int64_t out = 0;
  // A sum overflows only when both operands have the same sign, so the sign of b picks the end.
  if (__builtin_add_overflow(a, b, &out)) return b < 0 ? INT64_MIN : INT64_MAX;
  return out;
}

// Below lo gives lo; otherwise above hi gives hi (lo wins when the two cross).
double limit(double v, double lo, double hi) {
  // std::clamp needs lo <= hi, which a slow hull breaks: a base speed of 25 gives the bounds 60
  // and 50, and 25 then becomes 60.
  if (v < lo) return lo;
  if (v > hi) return hi;
  return v;
}

}  // namespace

Resolved Apply(int64_t gun, int64_t bomb, int64_t prox, std::span<const Mods> mods, const sim::ShipStats& base) {
  Resolved r;
  sim::ShipStats& s = r.Stats;
  s = base;
  Mods sum;  // point fields, map zoom and damage adds
  DamageSettings dmg = baseDamage;
  double gunDelay = 1, multiDelay = 1, bombDelay = 1, gunEnergy = 1, multiEnergy = 1, bombEnergy = 1,
         mineDelay = 1, mineEnergy = 1;

  for (const Mods& m : mods) {
    if (m.GunLevel != 0) gun = m.GunLevel;
    if (m.BombLevel != 0) bomb = m.BombLevel;
    // 0 is a real setting here, so only a negative value means unset; for the two levels above, 0
    // does.
    if (m.BombProx >= 0) prox = m.BombProx;

    if (m.FireCooldown > 0) s.FireCooldown = m.FireCooldown;
    if (m.BombCooldown > 0) s.BombCooldown = m.BombCooldown;
    if (m.FireEnergyAbs > 0) s.BulletFireEnergy = m.FireEnergyAbs;
    if (m.MultiEnergyAbs > 0) s.MultifireFireEnergy = m.MultiEnergyAbs;
    if (m.BombEnergyAbs > 0) s.BombFireEnergy = m.BombEnergyAbs;
    if (m.MultifireCooldown > 0) s.MultifireCooldown = m.MultifireCooldown;
    if (m.ShrapnelRate > 0) s.ShrapnelRate = m.ShrapnelRate;
    if (m.ShrapnelLevel > 0) s.ShrapnelLevel = m.ShrapnelLevel;
    if (m.MaxMines > 0) s.MaxMines = m.MaxMines;
    if (m.MineEnergy > 0) s.MineEnergy = m.MineEnergy;
    if (m.MineDelay > 0) s.MineDelay = m.MineDelay;
    if (m.ShrapMul > 0) {
      // 0 means no multiplier yet and would hold the product at 0; starting from 1, two items of 2
      // give 4.
      if (s.ShrapnelMul == 0) s.ShrapnelMul = 1;
      s.ShrapnelMul *= m.ShrapMul;
    }
    // Within one modifier the unlimited bounce beats a count, but a later modifier with a count
    // replaces the -1.
    if (m.InfiniteBounce) {
      s.BulletBounces = -1;  // bounce without limit
    } else if (m.BulletBounces >= 0) {
      s.BulletBounces = m.BulletBounces;
    }
    if (m.Shrapnel == 1) s.BombShrapnel = true;
    if (m.Multifire == 1) s.Multifire = true;

    sum.SpeedPts += m.SpeedPts;
    sum.MaxSpeedPts += m.MaxSpeedPts;
    sum.ThrustPts += m.ThrustPts;
    sum.MaxThrustPts += m.MaxThrustPts;
    sum.RotPts += m.RotPts;
    sum.EnergyPts += m.EnergyPts;
    sum.RechargePts += m.RechargePts;
    sum.AfterburnerPts += m.AfterburnerPts;
    sum.MapZoomPts = satAdd(sum.MapZoomPts, m.MapZoomPts);
    // dmg starts at baseDamage, so these are running totals: an add of -20 takes BulletLevel from
    // 200 to 180.
    dmg.BulletLevel = satAdd(dmg.BulletLevel, m.BulletDamageAdd);
    dmg.BulletUpgrade = satAdd(dmg.BulletUpgrade, m.BulletDamageUpAdd);
    dmg.BombLevel = satAdd(dmg.BombLevel, m.BombDamageAdd);
    dmg.ShrapPercent = satAdd(dmg.ShrapPercent, m.ShrapPercentAdd);
    dmg.ExplodePixels = satAdd(dmg.ExplodePixels, m.ExplodePixelsAdd);

    // Factors compound: two items of -10 give 0.9 * 0.9 = 0.81, not 0.8.
    gunDelay *= 1 + m.GunDelayPct / 100;
    multiDelay *= 1 + m.MultiDelayPct / 100;
    bombDelay *= 1 + m.BombDelayPct / 100;
    gunEnergy *= 1 + m.GunEnergyPct / 100;
    multiEnergy *= 1 + m.MultiEnergyPct / 100;
    bombEnergy *= 1 + m.BombEnergyPct / 100;
    mineDelay *= 1 + m.MineDelayPct / 100;
    mineEnergy *= 1 + m.MineEnergyPct / 100;
  }

  s.MapZoom = satAdd(base.MapZoom, sum.MapZoomPts);
  s.MaxSpeed = limit(base.MaxSpeed + 63.4 * sum.SpeedPts, 60, 2 * base.MaxSpeed);
  s.MaxThrust = limit(base.MaxThrust + 30 * sum.ThrustPts, 40, 1.55 * base.MaxThrust);
  s.RotationSpeed = limit(base.RotationSpeed + 0.13 * sum.RotPts, 0.6, 1.4 * base.RotationSpeed);
  // Reads the limited cruise values, so it must follow them. With base thrust 390, 5 thrust points
  // and -5 afterburner points, 435 is raised to the cruise 540.
  s.AfterburnerSpeed = std::max(s.MaxSpeed, 1.6 * base.MaxSpeed + 63.4 * sum.MaxSpeedPts);
  s.AfterburnerThrust = std::max(s.MaxThrust, 1.5 * base.MaxThrust + 30 * sum.MaxThrustPts);
  // Negative energy and recharge points have no effect.
  s.MaxEnergy = limit(base.MaxEnergy + 20 * sum.EnergyPts, base.MaxEnergy, 3 * base.MaxEnergy);
  s.Recharge = limit(base.Recharge + 21 * sum.RechargePts, base.Recharge, 6.5 * base.Recharge);
  s.AfterburnerEnergy = std::clamp(base.AfterburnerEnergy + 166 * sum.AfterburnerPts, 0.0, 3000.0);

  s.FireCooldown *= gunDelay;
  s.BulletFireEnergy *= gunEnergy;
  if (s.MultifireCooldown > 0) s.MultifireCooldown *= multiDelay;
  if (s.MultifireFireEnergy > 0) s.MultifireFireEnergy *= multiEnergy;
  if (s.BombCooldown > 0) s.BombCooldown *= bombDelay;
  if (s.BombFireEnergy > 0) s.BombFireEnergy *= bombEnergy;
  if (s.MineDelay > 0) s.MineDelay *= mineDelay;
  if (s.MineEnergy > 0) s.MineEnergy *= mineEnergy;
  s.FireCooldown = std::clamp(s.FireCooldown, 0.03, 1.5);
  // 0 has to stay 0 so that the simulation's fallback applies; without the test the clamp would
  // turn it into 0.2.
  if (s.BombCooldown > 0) s.BombCooldown = std::clamp(s.BombCooldown, 0.2, 5.0);

  // The floors wait for the full sums; inside the loop they would make the result depend on item
  // order.
  dmg.BulletLevel = std::max(dmg.BulletLevel, damageFloor.BulletLevel);
  dmg.BulletUpgrade = std::max(dmg.BulletUpgrade, damageFloor.BulletUpgrade);
  dmg.BombLevel = std::max(dmg.BombLevel, damageFloor.BombLevel);
  dmg.ShrapPercent = std::max(dmg.ShrapPercent, damageFloor.ShrapPercent);

  r.Gun = gun;
  r.Bomb = bomb;
  r.Prox = prox;
  r.Damage = dmg;
  return r;
}

}  // namespace items
