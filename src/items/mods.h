// Stat modifiers of one item, made once from its properties when the catalog loads.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "items/category.h"

namespace items {

struct Mods {
  int64_t GunLevel = 0;   // 1-3; 0 = no change
  int64_t BombLevel = 0;  // 1-3; 0 = no change
  double FireCooldown = 0;
  double BombCooldown = 0;
  double FireEnergyAbs = 0;
  double MultiEnergyAbs = 0;
  double BombEnergyAbs = 0;
  double MultifireCooldown = 0;
  double ShrapMul = 0;
  int64_t ShrapnelRate = 0;
  int64_t ShrapnelLevel = 0;
  int64_t MaxMines = 0;
  double MineEnergy = 0;
  double MineDelay = 0;
  int64_t BulletDamageAdd = 0;
  int64_t BulletDamageUpAdd = 0;
  int64_t BombDamageAdd = 0;
  int64_t ShrapPercentAdd = 0;
  int64_t ExplodePixelsAdd = 0;
  double GunDelayPct = 0;
  double MultiDelayPct = 0;
  double BombDelayPct = 0;
  double GunEnergyPct = 0;
  double MultiEnergyPct = 0;
  double BombEnergyPct = 0;
  double MineDelayPct = 0;
  double MineEnergyPct = 0;
  int64_t BombProx = -1;       // -1 = no change
  int64_t BulletBounces = -1;  // -1 = no change
  bool InfiniteBounce = false;
  int64_t Shrapnel = 0;
  int64_t Multifire = 0;
  bool EnergyScanner = false;
  int64_t MapZoomPts = 0;
  double SpeedPts = 0;
  double MaxSpeedPts = 0;
  double ThrustPts = 0;
  double MaxThrustPts = 0;
  double RotPts = 0;
  double EnergyPts = 0;
  double RechargePts = 0;
  double AfterburnerPts = 0;

  bool operator==(const Mods&) const = default;
};

// The modifiers that change nothing.
inline constexpr Mods noopMods{};

// An item's properties: each key's raw JSON value text (33, "33" and "=33" alike).
using PropMap = std::map<std::string, std::string, std::less<>>;

// The number a property holds, or nothing when the key is absent or its value does not parse.
std::optional<double> propNum(const PropMap& props, std::string_view key);

Mods modsFor(std::string_view cat, const PropMap& props);

}  // namespace items
