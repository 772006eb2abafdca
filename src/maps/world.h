// The arena's simulation world, built from a compiled map.
#pragma once

#include <cstdint>

#include "maps/map.h"
#include "sim/world.h"

namespace maps {

// Border thickness and bounce factor of every arena built from a map.
inline constexpr double kWorldWall = 24;
inline constexpr double kWorldBounce = 0.8;

// A fresh world: the map's geometry, a generator seeded with seed, the obstacle and safe-zone
// indexes and the navigation grid; no ships.
sim::World BuildWorld(const Map& m, int64_t seed);

}  // namespace maps
