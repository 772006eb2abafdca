// What the ships and game TOML fuzz target checks for any input, shared with the test that
// replays the saved seeds. The first byte picks the file (even: ships, odd: game), the rest is
// its text: decoding never crashes or throws, a failure says why, and a record that decodes
// holds only finite numbers (the simulation divides and steps by them).
#pragma once

#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

#include "config/rules.h"
#include "config/ships.h"

namespace fuzzcheck {

enum TomlForm : uint8_t { TomlShips = 0, TomlGame = 1 };

inline bool allFinite(std::initializer_list<double> v) {
  for (double d : v) {
    if (!std::isfinite(d)) return false;
  }
  return true;
}

inline std::string checkShips(const config::Ships& ships) {
  for (const auto& [key, s] : ships.Ships) {
    if (!allFinite({s.MaxThrust, s.MaxSpeed, s.RotationSpeed, s.Radius, s.MaxEnergy, s.Recharge,
                    s.BulletFireEnergy, s.BulletSpeed, s.BulletLife, s.FireCooldown, s.MuzzleForward,
                    s.BombSpeedFactor, s.GunSep, s.MultifireDrift, s.MultifireSpread, s.BombCooldown,
                    s.AfterburnerEnergy})) {
      return "hull " + key + " decoded with a number that is not finite";
    }
  }
  return "";
}

inline std::string checkGame(const config::GameRules& g) {
  const config::Economy& e = g.Economy;
  const config::Bots& b = g.Bots;
  if (!allFinite({e.ExpMax, e.MoneyBase, e.MoneyMax, e.ExpFloor, g.Prices.SellFrac, b.MatchJitter, b.TierStep,
                  b.HeatPerDeath, b.HeatPerKill, b.HeatToRung, b.IdleGrace, b.DecayPerSec})) {
    return "game rules decoded with a number that is not finite";
  }
  return "";
}

// Empty when all is well, else what went wrong.
inline std::string CheckToml(std::span<const uint8_t> data) {
  if (data.empty()) return "";
  const std::string_view text(reinterpret_cast<const char*>(data.data()) + 1, data.size() - 1);
  if (data[0] % 2 == TomlShips) {
    base::Result<config::Ships> s = config::DecodeShips(text);
    if (!s.ok()) return s.error().Text().empty() ? "a ships file refused without a reason" : "";
    return checkShips(*s);
  }
  base::Result<config::GameRules> g = config::DecodeGame(text);
  if (!g.ok()) return g.error().Text().empty() ? "a game file refused without a reason" : "";
  return checkGame(*g);
}

}  // namespace fuzzcheck
