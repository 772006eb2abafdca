#include "platform/pacer.h"

#include <algorithm>
#include <cmath>

namespace platform {

int UpdatePacer::Due(double elapsed) {
  if (elapsed > 0) backlog += elapsed;  // a clock that stood still or a NaN adds nothing
  backlog = std::min(backlog, kMaxBacklog);
  if (!(dt > 0) || !(backlog >= dt)) return 0;
  // (A whole number of updates is not lost to rounding: 1.0 / (1.0 / 120) may come out below 120.)
  const double n = std::floor(backlog / dt + 1e-9);
  backlog = std::max(0.0, backlog - n * dt);
  return static_cast<int>(n);
}

}  // namespace platform
