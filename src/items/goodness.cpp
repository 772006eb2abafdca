/*
 * Boils an item's modifiers down to one strength number. Goodness picks one weighted sum by
 * category and passes it the item's Mods, so a field the chosen sum does not read has no effect on
 * the result. Nothing is stored, and the same modifiers give the same score. Terms written with a
 * minus sign reward negative percentages, such as a shorter delay or a lower energy cost.
 */
#include <algorithm>

#include "items/item.h"

namespace items {
namespace {

// Gun and bomb levels as they count for strength: 1, 2, and 3 for anything above.
double levelWeight(double x) {
  if (x <= 1) return 1;
  if (x == 2) return 2;
  return 3;
}

double f(int64_t v) { return static_cast<double>(v); }

double gunScore(const Mods& m) {
  // An unset level scores as level 1. With the default cooldown and nothing else set, a level 2
  // gun gets 2.5 * (2 / 0.2) + 1.5 * 2 = 28.
  const double G = m.GunLevel == 0 ? 1 : f(m.GunLevel);
  const double D = levelWeight(G);
  const double C = m.FireCooldown == 0 ? 0.2 : m.FireCooldown;
  const double E = m.FireEnergyAbs;
  double g = D / C;
  if (m.Multifire > 0) g = g * 1.4;
  g = 2.5 * g;
  if (E > 0) g = g + 0.5 * (100 * (D / E));
  if (m.InfiniteBounce) g = g + 6;
  double score = 1.5 * G + g;
  score = score + 0.3 * (-(m.MultiDelayPct + m.GunDelayPct));
  score = score + 0.25 * (-(m.GunEnergyPct + m.MultiEnergyPct));
  return score;
}

double bombScore(const Mods& m) {
  const double D = levelWeight(m.BombLevel == 0 ? 1 : f(m.BombLevel));
  const double C = m.BombCooldown == 0 ? 1 : m.BombCooldown;
  const double E = m.BombEnergyAbs;
  double s = 0.15 * f(m.ExplodePixelsAdd) + 7 * D;
  // Unset proximity is -1, which must not cost points.
  if (m.BombProx > 0) s = s + 5 * f(m.BombProx);
  // Multiplied as integers; wraps rather than overflowing.
  const auto shrap = static_cast<int64_t>(static_cast<uint64_t>(m.ShrapnelRate) * static_cast<uint64_t>(m.ShrapnelLevel));
  s = s + 1.5 * f(shrap);
  // A cooldown below 1 earns nothing extra; one of 5 costs 8 points.
  s = -2 * std::max(0.0, C - 1) + s;
  if (E > 0 && E < 2000) s = s + (300 / E) * 6;
  if (m.MaxMines > 0) {
    s = s + 0.8 * f(m.MaxMines);
    // Capped at 6, reached at a delay of 0.1; the shortest positive delay modsFor stores, 0.06,
    // would otherwise give 10.
    if (m.MineDelay > 0) s = std::min(6.0, 0.6 / m.MineDelay) + s;
  }
  double score = 0.3 * (-m.BombDelayPct) + s;
  score = score + 0.25 * (-m.BombEnergyPct);
  return score;
}

double engineScore(const Mods& m) {
  double a = 1.5 * m.ThrustPts + 2 * m.SpeedPts;
  a = 1.5 * m.RotPts + a;
  const double S = m.MaxSpeedPts + m.MaxThrustPts;
  double g = 0.5 * std::max(0.0, S) + a;
  // When the two maximums sum to zero or less, afterburner is left out of the score whatever its
  // sign.
  if (S > 0) g = g + 0.3 * (-m.AfterburnerPts);
  return (m.RechargePts + m.EnergyPts) * 0.8 + g;
}

double powerScore(const Mods& m) {
  double s = m.EnergyPts * 0.4 + 0.45 * m.RechargePts;
  s = s + (0.6 * m.RotPts + (m.ThrustPts + m.MaxThrustPts) * 0.6);
  s = s + 0.3 * (-((m.BombEnergyPct + m.GunEnergyPct) + m.MultiEnergyPct));
  return s + 0.2 * (-m.AfterburnerPts);
}

// The damage adds are negative for protective armour, so protection raises the score.
double armorScore(const Mods& m) {
  double s = 0.16 * (-f(m.BulletDamageAdd)) + 0.16 * (-f(m.BulletDamageUpAdd));
  s = s + 0.05 * (-f(m.BombDamageAdd));
  s = s + 0.04 * (-f(m.ShrapPercentAdd));
  return s + 0.5 * ((m.SpeedPts + m.ThrustPts) + m.RotPts);
}

// The map zoom does not count.
double equipmentScore(const Mods& m) {
  const double a = (1.5 * m.SpeedPts + m.ThrustPts) + m.RotPts;
  const double mx = std::max(0.0, m.MaxSpeedPts + m.MaxThrustPts);
  double g = 0.3 * (m.RechargePts + m.EnergyPts) + ((0.8 * mx - 0.3 * m.AfterburnerPts) + a);
  if (m.EnergyScanner) g = g + 5;
  g = g + 0.4 * (-((m.MultiDelayPct + m.GunDelayPct) + m.BombDelayPct));
  // Unset is 0 and would cost 8 points without the test; the stored range of 1 to 2.5 gives 0 to
  // 12.
  if (m.ShrapMul > 0) g = g + 8 * (m.ShrapMul - 1);
  return g;
}

}  // namespace

double Item::Goodness() const {
  if (Cat == Gun) return gunScore(Mods);
  if (Cat == Bomb) return bombScore(Mods);
  if (Cat == Engine) return engineScore(Mods);
  if (Cat == Power) return powerScore(Mods);
  if (Cat == Armor) return armorScore(Mods);
  if (Cat == Equipment) return equipmentScore(Mods);
  return 0;
}

bool Item::allowed(int64_t hull) const {
  return ShipsAllowed.empty() || std::find(ShipsAllowed.begin(), ShipsAllowed.end(), hull) != ShipsAllowed.end();
}

}  // namespace items
