// A bucket grid over the live ships' centres, rebuilt for each collision pass, so a projectile
// meets only the ships near it instead of every ship of the arena.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "sim/geom.h"
#include "sim/rect_index.h"
#include "sim/ship.h"

namespace sim {

struct shipGrid {
  static constexpr double cell = 256;
  int cols = 1;
  int rows = 1;
  std::vector<int32_t> start;  // bucket b holds items[start[b] .. start[b+1]): ship list positions
  std::vector<int32_t> items;
  std::vector<int32_t> count;  // scratch of the build
  double minR = 0, maxR = 0;   // radius range of the indexed ships

  // Indexes the ships for which keep(ship) holds, each in the cell of its centre, in list order.
  template <class Keep>
  void Build(const std::vector<std::unique_ptr<Ship>>& ships, double width, double height, Keep&& keep);

  // Calls visit(list position) for the ships whose centre lies in the cells touching q.
  template <class F>
  void Walk(const Rect& q, F&& visit) const {
    const int c0 = cellOf(q.X, cols), c1 = cellOf(q.X + q.W, cols);
    const int r0 = cellOf(q.Y, rows), r1 = cellOf(q.Y + q.H, rows);
    for (int r = r0; r <= r1; r++)
      for (int c = c0; c <= c1; c++) {
        const int b = c + r * cols;
        for (int32_t k = start[b]; k < start[b + 1]; k++) visit(items[k]);
      }
  }

  static int cellOf(double v, int n) { return obstacleIndex::cellIn(v, n); }
  static int cellsFor(double size);
};

template <class Keep>
void shipGrid::Build(const std::vector<std::unique_ptr<Ship>>& ships, double width, double height, Keep&& keep) {
  cols = cellsFor(width);
  rows = cellsFor(height);
  const size_t nb = static_cast<size_t>(cols) * static_cast<size_t>(rows);
  count.assign(nb + 1, 0);
  start.assign(nb + 1, 0);
  items.clear();
  bool first = true;
  auto bucket = [&](const Ship& s) { return static_cast<size_t>(cellOf(s.Pos.X, cols) + cellOf(s.Pos.Y, rows) * cols); };
  for (const auto& s : ships) {
    if (!keep(*s)) continue;
    count[bucket(*s) + 1]++;
    const double r = s->Stats.Radius;
    if (first || r < minR) minR = r;
    if (first || r > maxR) maxR = r;
    first = false;
  }
  if (first) minR = maxR = 0;
  for (size_t b = 0; b < nb; b++) start[b + 1] = start[b] + count[b + 1];
  items.resize(static_cast<size_t>(start[nb]));
  for (size_t b = 0; b < nb; b++) count[b] = start[b];
  for (size_t i = 0; i < ships.size(); i++) {
    if (!keep(*ships[i])) continue;
    items[static_cast<size_t>(count[bucket(*ships[i])]++)] = static_cast<int32_t>(i);
  }
}

}  // namespace sim
