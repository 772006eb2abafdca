/*
 * Builds the bucket grid with a counting sort: one pass counts entries per bucket, a running sum
 * turns counts into start offsets, and a second pass writes the rectangle numbers. Queries then
 * raise the generation and walk the buckets under their box, which is why they modify the index.
 */
#include "sim/rect_index.h"

#include <cmath>

namespace sim {

namespace {
// Grids beyond this many cells per axis would only come from absurd arena sizes; coordinates past
// the last cell still land in it, so clamping keeps every query correct.
constexpr int kMaxCellsPerAxis = 4096;

int cellCount(double size) {
  const double n = std::floor(size / obstacleIndex::cell) + 1;
  // Written negated so that NaN also ends up as one cell.
  if (!(n >= 1)) return 1;
  // Limits the value before the cast, which is undefined for a double beyond int.
  if (n > kMaxCellsPerAxis) return kMaxCellsPerAxis;
  return static_cast<int>(n);
}
}  // namespace

obstacleIndex obstacleIndex::Build(const std::vector<Rect>& rects, double width, double height) {
  obstacleIndex g;
  g.cols = cellCount(width);
  g.rows = cellCount(height);
  const size_t nb = static_cast<size_t>(g.cols) * static_cast<size_t>(g.rows);
  std::vector<int32_t> count(nb + 1, 0);
  auto forBlock = [&](const Rect& r, auto&& f) {
    const int c0 = g.cx(r.X), c1 = g.cx(r.X + r.W);
    const int r0 = g.cy(r.Y), r1 = g.cy(r.Y + r.H);
    for (int row = r0; row <= r1; row++)
      for (int c = c0; c <= c1; c++) f(static_cast<size_t>(c + row * g.cols));
  };
  for (const Rect& r : rects) forBlock(r, [&](size_t b) { count[b + 1]++; });
  g.start.assign(nb + 1, 0);
  for (size_t b = 0; b < nb; b++) g.start[b + 1] = g.start[b] + count[b + 1];
  g.items.assign(static_cast<size_t>(g.start[nb]), 0);
  // Write cursors, one per bucket; filling in list order keeps each bucket sorted.
  std::vector<int32_t> fill(g.start.begin(), g.start.end() - 1);
  for (size_t i = 0; i < rects.size(); i++)
    forBlock(rects[i], [&](size_t b) { g.items[static_cast<size_t>(fill[b]++)] = static_cast<int32_t>(i); });
  // Stamp 0 means never reported, so queries must raise gen before walking.
  g.stamp.assign(rects.size(), 0);
  return g;
}

RectIndex NewRectIndex(const std::vector<Rect>& rects, double width, double height) {
  RectIndex ix;
  ix.rects = rects;
  ix.idx = obstacleIndex::Build(rects, width, height);
  return ix;
}

void RectIndex::InRect(std::vector<Rect>& out, const Rect& q) {
  gen++;
  idx.Walk(q, gen, [&](int32_t i) {
    out.push_back(rects[static_cast<size_t>(i)]);
    return false;
  });
}

bool RectIndex::Blocked(Vec2 p, double margin) {
  gen++;
  // Any rectangle whose expanded form holds p touches this box.
  const Rect q{p.X - margin, p.Y - margin, 2 * margin, 2 * margin};
  return idx.Walk(q, gen, [&](int32_t i) { return rects[static_cast<size_t>(i)].Expand(margin).Contains(p); });
}

}  // namespace sim
