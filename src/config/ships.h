// Hull tunables ("data/ships.toml"): one table per hull under [ships.<key>].
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "base/result.h"
#include "sim/records.h"

namespace config {

struct Ship {
  std::string Name;
  double MaxThrust = 0;
  double MaxSpeed = 0;
  double RotationSpeed = 0;
  double Radius = 0;
  double MaxEnergy = 0;
  double Recharge = 0;  // tenths of energy per second
  double BulletFireEnergy = 0;
  double BulletSpeed = 0;
  double BulletLife = 0;
  double FireCooldown = 0;
  int64_t BulletBounces = 0;
  int64_t BombBounces = 0;
  bool SingleFire = false;
  double MuzzleForward = 0;
  double BombSpeedFactor = 0;
  double GunSep = 0;
  bool MultifirePair = false;
  double MultifireDrift = 0;
  double MultifireSpread = 0;
  double BombCooldown = 0;
  bool BombShrapnel = false;
  double AfterburnerEnergy = 0;  // tenths of energy per second

  // The hull's base statistics; fields without a key stay 0 and take the simulation's fallbacks.
  sim::ShipStats Stats() const;

  bool operator==(const Ship&) const = default;
};

struct Ships {
  std::map<std::string, Ship> Ships;  // by hull key

  bool operator==(const struct Ships&) const = default;
};

// Decoders return a complete record or an error, never a partly filled record. Unknown keys are
// ignored, integer literals are accepted for real keys, any other type mismatch is an error, and
// so is a non-finite real (an infinite turn rate would hang the step's angle handling).
base::Result<Ships> DecodeShips(std::string_view text);
base::Result<Ships> LoadShips(const std::string& path);

// The copy built into the executable, the same bytes as data/ships.toml.
std::string_view BuiltinShipsText();
Ships BuiltinShips();

}  // namespace config
