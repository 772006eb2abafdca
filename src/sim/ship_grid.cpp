/*
 * Sizes one grid axis in whole cells: 600 gives 3, capped at 1024.
 */
#include "sim/ship_grid.h"

#include <cmath>

namespace sim {

int shipGrid::cellsFor(double size) {
  const double n = std::floor(size / cell) + 1;
  // Written as a negation so that NaN also ends here, before the cast.
  if (!(n >= 1)) return 1;
  return n > 1024 ? 1024 : static_cast<int>(n);
}

}  // namespace sim
