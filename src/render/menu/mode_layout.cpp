/*
 * Places the mode page's buttons at fixed offsets from the panel's left edge, for the update and
 * the drawing alike.
 */
#include "render/menu/mode_layout.h"

namespace render {

namespace {

// n buttons 30 high filling 712 pixels from x0+24, with gaps of 8.
template <size_t N>
void stepRow(std::array<Rect, N>& out, int x0, int top) {
  const int n = static_cast<int>(N);
  // With n = 6 the width is (720 - 48) / 6 = 112.
  const int w = (720 - 8 * n) / n;
  for (int j = 0; j < n; j++) {
    const int left = x0 + 24 + (w + 8) * j;
    out[static_cast<size_t>(j)] = Rect{left, top, left + w, top + 30};
  }
}

}  // namespace

modeRects modeLayout(int x0) {
  modeRects m;
  for (size_t i = 0; i < kModes.size(); i++) {
    // Index 3 lands in column 1, row 1.
    const int c = static_cast<int>(i % 2), r = static_cast<int>(i / 2);
    m.modes[i] = Rect{x0 + 24 + 362 * c, 164 + 56 * r, x0 + 374 + 362 * c, 208 + 56 * r};
  }
  stepRow(m.targets, x0, 306);
  stepRow(m.prizes, x0, 370);
  m.back = Rect{x0 + 24, 434, x0 + 224, 480};
  m.go = Rect{x0 + 536, 434, x0 + 736, 480};
  return m;
}

}  // namespace render
