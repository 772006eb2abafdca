/*
 * Turns an item's raw property texts into a Mods value. modsFor starts from noopMods, applies the
 * keys shared by every category, then those of the item's own category; other keys are ignored.
 * Each value passes through propNum, which strips quotes and one equals sign, has decimalNumber
 * check the form and then converts. A key that is absent or unparsable reads as nothing, so its
 * field keeps the no-change value, except for a gun's bounce.
 */
#include "items/mods.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "base/numconv.h"

namespace items {
namespace {

// Plain decimal numbers only: optional sign, digits with an optional fraction, optional exponent.
// "inf", "nan" and hex forms count as unparsable, so no property can carry a non-finite value.
bool decimalNumber(std::string_view s) {
  size_t i = 0;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) i++;
  // Counts digits on both sides of the point, so ".5" and "5." pass while "." does not.
  size_t digits = 0;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9') i++, digits++;
  if (i < s.size() && s[i] == '.') {
    i++;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') i++, digits++;
  }
  if (digits == 0) return false;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    i++;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) i++;
    size_t exp = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') i++, exp++;
    if (exp == 0) return false;
  }
  // Leftover text refuses the whole value: "0x10" stops at the x.
  return i == s.size();
}

int64_t toInt(double v) { return base::SaturateCast<int64_t>(v); }

// Truncates before clamping, so 0 becomes 1 and 9 becomes 3. The result is never 0, which in Mods
// means no change.
int64_t clampLevel(double v) { return std::clamp<int64_t>(toInt(v), 1, 3); }

}  // namespace

std::optional<double> propNum(const PropMap& props, std::string_view key) {
  auto it = props.find(key);
  if (it == props.end()) return std::nullopt;
  std::string_view s = it->second;
  while (!s.empty() && s.front() == '"') s.remove_prefix(1);
  while (!s.empty() && s.back() == '"') s.remove_suffix(1);
  if (!s.empty() && s.front() == '=') s.remove_prefix(1);
  // Also refuses an empty text, which the front() call below relies on.
  if (!decimalNumber(s)) return std::nullopt;
  if (s.front() == '+') s.remove_prefix(1);  // from_chars takes no plus sign
  double v = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  // "1e999" has a valid form but is out of range for a double, so it ends here as nothing.
  if (ec != std::errc() || end != s.data() + s.size() || !std::isfinite(v)) return std::nullopt;
  return v;
}

Mods modsFor(std::string_view cat, const PropMap& props) {
  Mods m = noopMods;
  auto num = [&](std::string_view key) { return propNum(props, key); };
  auto orZero = [&](std::string_view key) { return num(key).value_or(0); };

  // Every category.
  struct Pct {
    std::string_view key;
    double Mods::*field;
  };
  static constexpr Pct pcts[] = {
      {"bulletdelaypct", &Mods::GunDelayPct},     {"multidelaypct", &Mods::MultiDelayPct},
      {"bombdelaypct", &Mods::BombDelayPct},      {"bulletenergypct", &Mods::GunEnergyPct},
      {"multienergypct", &Mods::MultiEnergyPct},  {"bombenergypct", &Mods::BombEnergyPct},
      {"minedelaypct", &Mods::MineDelayPct},      {"mineenergypct", &Mods::MineEnergyPct},
  };
  for (const Pct& p : pcts) {
    if (auto v = num(p.key)) m.*p.field = *v;
  }
  if (auto v = num("energyscanner"); v && *v > 0) m.EnergyScanner = true;
  if (auto v = num("mapzoom")) m.MapZoomPts += toInt(*v);

  auto statPoints = [&] {
    m.MaxSpeedPts += orZero("maxspeed");
    m.SpeedPts += orZero("speed");
    m.MaxThrustPts += orZero("maxthrust");
    m.ThrustPts += orZero("thrust");
    m.RotPts += orZero("rotation");
    m.EnergyPts += orZero("energy");
    m.RechargePts += orZero("recharge");
    m.AfterburnerPts += orZero("afterburner");
  };

  if (cat == Gun) {
    if (auto v = num("gunlevel")) m.GunLevel = clampLevel(*v);
    // Hundredths: 400 gives 4.0. Not clamped, unlike the multifire, bomb and mine delays.
    if (auto v = num("bulletdelay")) m.FireCooldown = *v / 100;
    if (auto v = num("bulletenergy")) m.FireEnergyAbs = *v;
    if (auto v = num("bounce"); v && *v > 0) {
      m.InfiniteBounce = true;
    } else {
      m.BulletBounces = 0;  // a gun without bounce stops at walls, whatever the hull says
    }
    if (auto v = num("multifire"); v && *v > 0) m.Multifire = 1;
    if (auto v = num("multidelay")) m.MultifireCooldown = std::clamp(*v / 100, 0.03, 1.5);
    if (auto v = num("multienergy")) m.MultiEnergyAbs = *v;
  } else if (cat == Bomb) {
    if (auto v = num("bomblevel")) m.BombLevel = clampLevel(*v);
    if (auto v = num("bombdelay")) m.BombCooldown = std::clamp(*v / 100, 0.4, 5.0);
    if (auto v = num("bombenergy")) m.BombEnergyAbs = *v;
    // Either shrapnel key switches shrapnel on, but bombScore multiplies rate by level, so one
    // without the other adds no points there.
    if (auto v = num("shrapnel"); v && *v > 0) {
      m.Shrapnel = 1;
      m.ShrapnelRate = toInt(*v);
    }
    if (auto v = num("shraplevel"); v && *v > 0) {
      m.Shrapnel = 1;
      m.ShrapnelLevel = clampLevel(*v);
    }
    if (auto v = num("explodepixels")) m.ExplodePixelsAdd = toInt(*v);
    // Stored whatever its sign, so a 0 here replaces the -1 that means no change.
    if (auto v = num("prox")) m.BombProx = toInt(*v);
    if (auto v = num("maxmines"); v && *v > 0) m.MaxMines = toInt(*v);
    if (auto v = num("mineenergy"); v && *v > 0) m.MineEnergy = *v;
    if (auto v = num("minedelay"); v && *v > 0) m.MineDelay = std::clamp(*v / 100, 0.06, 4.0);
  } else if (cat == Armor) {
    // Scaled first, then truncated toward zero: -13 gives -20.8 and is stored as -20. shrapdamage
    // is not scaled.
    m.BulletDamageAdd = toInt(1.6 * orZero("bulletdamage"));
    m.BulletDamageUpAdd = toInt(1.6 * orZero("bulletdamageup"));
    m.BombDamageAdd = toInt(1.6 * orZero("bombdamage"));
    m.ShrapPercentAdd = toInt(orZero("shrapdamage"));
    statPoints();
  } else if (cat == Power || cat == Engine || cat == Equipment) {
    statPoints();
    // 0.5 is raised to 1 and 9 lowered to 2.5; zero or less leaves 0, the unset value.
    if (auto v = num("shraprate"); v && *v > 0) m.ShrapMul = std::clamp(*v, 1.0, 2.5);
  }
  return m;
}

}  // namespace items
