#include "maps/coverage.h"

#include <algorithm>
#include <cmath>

#include "base/format.h"

namespace maps {

namespace {

// Buckets per axis of the 256 px index over a side of this length; the index stops at 4,096
// and lets the last bucket take the rest.
int64_t cells(double side) { return std::min<int64_t>(static_cast<int64_t>(std::floor(side / 256)) + 1, 4096); }

int64_t cellOf(double v, int64_t n) {
  const double c = v / 256;
  if (!(c >= 0)) return 0;
  if (c >= static_cast<double>(n - 1)) return n - 1;
  return static_cast<int64_t>(c);
}

}  // namespace

base::Status CheckCoverage(std::string_view what, std::initializer_list<std::span<const sim::Rect>> lists,
                           double width, double height) {
  const int64_t cols = cells(width), rows = cells(height);
  int64_t entries = 0;
  for (std::span<const sim::Rect> rs : lists) {
    for (const sim::Rect& r : rs) {
      // The rectangles are finite; their sums may still overflow to infinity.
      const int64_t w = cellOf(r.X + r.W, cols) - cellOf(r.X, cols) + 1;
      const int64_t h = cellOf(r.Y + r.H, rows) - cellOf(r.Y, rows) + 1;
      entries += std::max<int64_t>(w, 1) * std::max<int64_t>(h, 1);
      if (entries > kMaxIndexEntries) return base::Errorf("%s cover too much of the map", what);
    }
  }
  return base::Ok();
}

}  // namespace maps
