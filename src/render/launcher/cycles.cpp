/*
 * Lays out an open option list as n equal cells below its box, starting another column whenever
 * the view's height runs out.
 */
#include "render/launcher/cycles.h"

#include <algorithm>

namespace render {

std::vector<platform::Rect> lcCycleCells(const platform::Rect& rect, int n, int viewW, int viewH) {
  std::vector<platform::Rect> cells;
  if (n <= 0) return cells;
  const int rows = std::max(1, (viewH - rect.MaxY - 16) / 24);
  const int cols = (n + rows - 1) / rows;
  const int w = rect.MaxX - rect.MinX;
  // The left margin wins when the columns are too wide for both margins.
  const int x0 = std::max(12, std::min(rect.MinX, viewW - cols * w - 12));
  cells.reserve(static_cast<size_t>(n));
  for (int i = 0; i < n; i++) {
    const int col = i / rows, row = i % rows;
    const int x = x0 + col * w, y = rect.MaxY + 24 * row;
    cells.push_back({x, y + 4, x + w - 2, y + 26});
  }
  return cells;
}

}  // namespace render
