// Progress at a rate: what comes, or is acknowledged, slower than the slowest link the game
// supports would carry it is no progress.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>

#include "transport/slowest_link.h"

namespace transport {

// How far progress of bytes over since (the time since the clock started) falls behind what the
// slowest link would have carried after a grace: the time since that link would have carried as
// much, past the grace; negative while the progress keeps within.
inline std::chrono::nanoseconds BehindSlowestLink(std::chrono::nanoseconds since, uint64_t bytes,
                                                  std::chrono::nanoseconds grace) {
  // Capped far beyond any clock's reach, so that no count of bytes overflows it.
  const double carried = std::min(1e9 * static_cast<double>(bytes) / static_cast<double>(kSlowestLink), 1e17);
  return since - grace - std::chrono::nanoseconds(static_cast<int64_t>(carried));
}

}  // namespace transport
