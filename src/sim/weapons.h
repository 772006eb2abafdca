// Weapon rules shared by firing, projectiles and views of item statistics.
#pragma once

#include <cstdint>

#include "sim/records.h"
#include "sim/ship.h"

namespace sim {

// Levels index tables of three; anything outside 1-3 is clamped.
int64_t clampLevel(int64_t level);

// Fragments a bomb of this level throws for a ship with these statistics (0 to 31).
int64_t ShrapnelFragments(int64_t level, const ShipStats& st);
// Fragments of a bomb without an owner: 7, 11 or 16 by level.
int64_t defaultShrapnel(int64_t level);

// Blast radius of a ship's bombs and mines at a bomb level.
double bombBlastRadius(const Ship& s, int64_t blevel);

}  // namespace sim
