// How much of the 256 px rectangle indexes a map's walls and zones would fill. A client indexes
// the obstacles and safe zones it is sent and refuses a map that would fill more than the limit;
// the arena asks the same question when it loads the map, so it never serves a map its clients
// refuse.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <span>
#include <string_view>

#include "base/result.h"
#include "sim/geom.h"

namespace maps {

// Bucket entries that one index may hold: each rectangle takes one per 256 px bucket it touches.
inline constexpr int64_t kMaxIndexEntries = int64_t{4} << 20;

// The rectangle lists, taken together as one index over a width x height arena, within
// kMaxIndexEntries; else "<what> cover too much of the map". The sides are positive.
base::Status CheckCoverage(std::string_view what, std::initializer_list<std::span<const sim::Rect>> lists,
                           double width, double height);

}  // namespace maps
