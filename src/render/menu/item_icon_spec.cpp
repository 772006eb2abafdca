// What an item's icon shows: its measures against the other items of the category, and its
// colours.
#include <algorithm>
#include <cmath>

#include "render/colors.h"
#include "render/menu/item_icon.h"

namespace render {

namespace {

// 5 shots a second for a gun that keeps the hull's cooldown.
double gunRate(const items::Mods& m) { return 1 / (m.FireCooldown > 0 ? m.FireCooldown : 0.2); }
double engSpeed(const items::Mods& m) { return m.SpeedPts + m.MaxSpeedPts; }
double engThrust(const items::Mods& m) { return m.ThrustPts + m.MaxThrustPts; }
// Negated so that a lower point value ranks higher.
double engBurn(const items::Mods& m) { return -m.AfterburnerPts; }
// Negative additions reduce damage, so the sign is turned to make stronger protection the larger
// measure: -10 becomes 10.
double armBulletV(const items::Mods& m) { return -static_cast<double>(m.BulletDamageAdd + m.BulletDamageUpAdd); }
double armBombV(const items::Mods& m) { return -static_cast<double>(m.BombDamageAdd); }
double armShrapV(const items::Mods& m) { return -static_cast<double>(m.ShrapPercentAdd); }

// A rate other than 0 wins over the plain flag, so a negative rate gives 0 even with Shrapnel set.
// Clamping comes before the narrowing to int.
int shrapCount(const items::Mods& m) {
  int64_t n = m.ShrapnelRate;
  if (n == 0 && m.Shrapnel > 0) n = 3;
  return static_cast<int>(std::clamp<int64_t>(n, 0, 6));
}

// Counts negative modifiers as well: SpeedPts 3 with RotPts -1 gives 2. The result can reach 8;
// the painter applies its own limit.
int equipBoosts(const items::Mods& m) {
  int n = 0;
  for (double v : {m.SpeedPts, m.MaxSpeedPts, m.ThrustPts, m.MaxThrustPts, m.RotPts, m.EnergyPts, m.RechargePts,
                   m.AfterburnerPts}) {
    n += v != 0;
  }
  return n;
}

}  // namespace

// Uses the same measuring helpers as specFor. A measure changed in only one of the two would be
// placed in a range of another scale.
catRanges computeIconRanges(const std::vector<items::Item>& list) {
  catRanges r;
  for (const items::Item& it : list) {
    const items::Mods& m = it.Mods;
    r.rate.add(gunRate(m));
    r.splash.add(static_cast<double>(m.ExplodePixelsAdd));
    r.energy.add(m.EnergyPts);
    r.recharge.add(m.RechargePts);
    r.speed.add(engSpeed(m));
    r.thrust.add(engThrust(m));
    r.burn.add(engBurn(m));
    r.ab.add(armBulletV(m));
    r.am.add(armBombV(m));
    r.as.add(armShrapV(m));
  }
  return r;
}

double iconNorm(double v, const iconMinMax& r) {
  // Also keeps the division below from dividing by zero when all items measure the same.
  if (r.lo >= r.hi) return 0.5;
  return std::clamp((v - r.lo) / (r.hi - r.lo), 0.0, 1.0);
}

// Expects index to be a valid position in the ranked list of count items; it is not checked here.
iconSpec specFor(int64_t index, size_t count, const items::Item& item, const catRanges& rg) {
  const items::Mods& m = item.Mods;
  iconSpec s;
  // The second of three items gets 1 / 2 = 0.5. A lone item takes the middle, which also avoids
  // dividing by zero.
  s.tier = count > 1 ? static_cast<double>(index) / static_cast<double>(count - 1) : 0.5;
  s.signature = item.Signature;
  s.alien = item.Alien;
  // A level of 0 counts as unset, and the gun's level goes before the bomb's. The clamp only makes
  // the narrowing to int fit; iconBodyColor handles levels without a colour.
  s.level = static_cast<int>(std::clamp<int64_t>(m.GunLevel != 0 ? m.GunLevel : m.BombLevel != 0 ? m.BombLevel : 1,
                                                  -1000, 1000));
  s.rate = iconNorm(gunRate(m), rg.rate);
  s.multi = m.Multifire > 0;
  s.bounce = m.InfiniteBounce || m.BulletBounces > 0;
  s.splash = iconNorm(static_cast<double>(m.ExplodePixelsAdd), rg.splash);
  s.shrap = shrapCount(m);
  s.prox = m.BombProx > 0;
  s.mines = m.MaxMines > 0;
  s.energy = iconNorm(m.EnergyPts, rg.energy);
  s.recharge = iconNorm(m.RechargePts, rg.recharge);
  s.speed = iconNorm(engSpeed(m), rg.speed);
  s.thrust = iconNorm(engThrust(m), rg.thrust);
  s.burn = iconNorm(engBurn(m), rg.burn);
  s.armBullet = iconNorm(armBulletV(m), rg.ab);
  s.armBomb = iconNorm(armBombV(m), rg.am);
  s.armShrap = iconNorm(armShrapV(m), rg.as);
  s.boosts = equipBoosts(m);
  return s;
}

platform::Color iconMix(platform::Color a, platform::Color b, double f) {
  auto ch = [f](uint8_t x, uint8_t y) {
    // The bytes widen to int before the subtraction, so a falling channel works: 96 towards 74 at
    // 0.5 gives 85. The clamp holds the result in a byte if f leaves 0 to 1.
    return static_cast<uint8_t>(std::clamp(static_cast<int>(x + (y - x) * f), 0, 255));
  };
  return platform::Color{ch(a.R, b.R), ch(a.G, b.G), ch(a.B, b.B), 255};
}

// Each half of the range is stretched to a full mix: 0.25 is halfway from low to middle, giving
// 85, 162, 167. At exactly 0.5 the second branch mixes by 0 and yields the middle colour.
platform::Color iconTierColor(double t) {
  if (t < 0.5) return iconMix(kIconTierLow, kIconTierMid, 2 * t);
  return iconMix(kIconTierMid, kIconTierHigh, 2 * (t - 0.5));
}

platform::Color iconBodyColor(std::string_view cat, const iconSpec& s) {
  // The level is checked before it is used as an index, since specFor lets through values far
  // outside the table.
  if (cat == items::Gun || cat == items::Bomb) return levelColors[s.level >= 1 && s.level <= 3 ? s.level : 1];
  return iconTierColor(s.tier);
}

}  // namespace render
