// Uniform 256 px bucket grids over static rectangle lists. Queries deduplicate rectangles that
// span several buckets with per-rectangle generation stamps instead of a set, so they allocate
// nothing; the price is that a grid is queried by one thread at a time and never re-entrantly.
#pragma once

#include <cstdint>
#include <vector>

#include "sim/geom.h"

namespace sim {

// The bucket grid: bucket (c, r) lists, in list order, the rectangles that touch it.
struct obstacleIndex {
  static constexpr double cell = 256;
  int cols = 1;
  int rows = 1;
  std::vector<int32_t> start;  // bucket b holds items[start[b] .. start[b+1])
  std::vector<int32_t> items;
  std::vector<uint64_t> stamp;  // per rectangle: generation of the last query that reported it

  static obstacleIndex Build(const std::vector<Rect>& rects, double width, double height);

  // Column and row of a coordinate; outside coordinates fall into the border cells.
  int cx(double x) const { return cellIn(x, cols); }
  int cy(double y) const { return cellIn(y, rows); }

  // Walks the buckets of q (rows outer, columns inner) and calls visit(i) once per rectangle i
  // not yet reported in this generation; stops early when visit returns true.
  template <class F>
  bool Walk(const Rect& q, uint64_t gen, F&& visit) {
    const int c0 = cx(q.X), c1 = cx(q.X + q.W);
    const int r0 = cy(q.Y), r1 = cy(q.Y + q.H);
    for (int r = r0; r <= r1; r++) {
      for (int c = c0; c <= c1; c++) {
        const int b = c + r * cols;
        for (int32_t k = start[b]; k < start[b + 1]; k++) {
          const int32_t i = items[k];
          if (stamp[i] == gen) continue;
          stamp[i] = gen;
          if (visit(i)) return true;
        }
      }
    }
    return false;
  }

  // Truncation equals floor here because negatives (and NaN) are clamped to 0 first; the cell is
  // a power of two, so the product is exact.
  static int cellIn(double v, int n) {
    const double c = v * (1 / cell);
    if (!(c >= 0)) return 0;
    if (c >= n - 1) return n - 1;
    return static_cast<int>(c);
  }
};

// A read-only index over a rectangle list (safe zones, the client's obstacles).
struct RectIndex {
  std::vector<Rect> rects;
  obstacleIndex idx;
  uint64_t gen = 0;

  // Appends the rectangles whose buckets touch q, each once; callers make their own exact test.
  void InRect(std::vector<Rect>& out, const Rect& q);
  // p lies in some rectangle expanded by margin (edges inclusive).
  bool Blocked(Vec2 p, double margin);
};

RectIndex NewRectIndex(const std::vector<Rect>& rects, double width, double height);

}  // namespace sim
