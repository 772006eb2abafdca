/*
 * Adapts the interface's rectangles to the renderer's float calls, which take an origin and a
 * size, and passes false for anti-aliasing each time.
 */
#include "ui/draw.h"

#include "platform/vector.h"

namespace ui {

namespace {
float f(int v) { return static_cast<float>(v); }
}  // namespace

void fillRect(const platform::Image& dst, const Rect& r, Color c) {
  platform::FillRect(dst, f(r.MinX), f(r.MinY), f(r.W()), f(r.H()), c, false);
}

// The size is the difference of the corners: x from 10.5 to 14 gives a width of 3.5.
void fillRect(const platform::Image& dst, float x0, float y0, float x1, float y1, Color c) {
  platform::FillRect(dst, x0, y0, x1 - x0, y1 - y0, c, false);
}

void strokeRect(const platform::Image& dst, const Rect& r, Color c, float width) {
  platform::StrokeRect(dst, f(r.MinX), f(r.MinY), f(r.W()), f(r.H()), width, c, false);
}

void strokeRect(const platform::Image& dst, float x0, float y0, float x1, float y1, Color c, float width) {
  platform::StrokeRect(dst, x0, y0, x1 - x0, y1 - y0, width, c, false);
}

// f is expected in 0..1, which keeps channels within a byte: 100 at 0.5 gives 177.5, stored as
// 177.
Color lighten(Color c, double f) {
  auto ch = [f](uint8_t v) { return static_cast<uint8_t>(static_cast<int>(v + (255 - v) * f)); };
  return Color{ch(c.R), ch(c.G), ch(c.B), c.A};
}

}  // namespace ui
