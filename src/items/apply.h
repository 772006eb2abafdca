// Resolving a ship: a hull's base statistics plus the modifiers of its fitted items.
#pragma once

#include <cstdint>
#include <span>

#include "items/mods.h"
#include "sim/records.h"

namespace items {

// The damage the ship itself takes (the first four) and its bombs' blast size.
struct DamageSettings {
  int64_t BulletLevel = 0;    // from a level-1 bullet
  int64_t BulletUpgrade = 0;  // per bullet level above 1
  int64_t BombLevel = 0;      // at the blast centre
  int64_t ShrapPercent = 0;   // tenths of a percent of the bullet damage
  int64_t ExplodePixels = 0;  // the simulation derives the blast radius from it

  bool operator==(const DamageSettings&) const = default;
};

// The untouched damage table and its floors (a quarter of each, truncated).
inline constexpr DamageSettings baseDamage{200, 100, 750, 340, 80};
inline constexpr DamageSettings damageFloor{50, 25, 187, 85, 0};

struct Resolved {
  sim::ShipStats Stats;
  int64_t Gun = 0;
  int64_t Bomb = 0;
  int64_t Prox = 0;
  DamageSettings Damage;
};

// Later modifiers win where two set the same override. Neither input is changed.
Resolved Apply(int64_t gun, int64_t bomb, int64_t prox, std::span<const Mods> mods, const sim::ShipStats& base);

}  // namespace items
