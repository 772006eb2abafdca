// A small software raster for painting item icons: floating-point premultiplied RGBA, shapes
// that cover each pixel fully or not at all, one soft radial glow, and a box-filter reduction to
// 8-bit pixels. Icons are painted at three times their size and reduced by 3, which is where
// their anti-aliasing comes from.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/color.h"
#include "platform/image.h"

namespace ui {

using platform::Color;

struct iconPt {
  double x = 0, y = 0;
};

// 8-bit RGBA pixels with premultiplied colour, row by row, w * h * 4 bytes.
struct iconImage {
  int w = 0, h = 0;
  std::vector<uint8_t> pix;
  // A GPU image holding the pixels.
  platform::Image toImage() const;
};

// Every scan below runs over whole pixels from the integer part of its low end to the integer
// part of its high end (truncating toward zero), both included. A colour's alpha byte is carried
// but never read: opacity comes only from coverage.
struct iconCanvas {
  int w = 0, h = 0;
  std::vector<double> pix;  // R, G, B, A in 0..1 per pixel; pixel (x, y) starts at 4 * (y * w + x)

  // Source-over of colour c with coverage a (clamped to 1); nothing outside the canvas or for a
  // coverage that is not above 0.
  void blend(int x, int y, Color c, double a);
  // Pixels whose integer coordinates lie within r of the centre.
  void fillCircle(double cx, double cy, double r, Color c);
  // Coverage (1 - d / r)^2 * strength within r: the one primitive that accumulates.
  void softGlow(double cx, double cy, double r, double strength, Color c);
  // Pixels whose distance from the centre is within width / 2 of r.
  void ring(double cx, double cy, double r, double width, Color c);
  // n dashes, each covering 55 % of its sector from the angle 2 pi i / n, as discs of diameter
  // width every 0.03 radian; angle 0 points along +x, angles grow toward +y.
  void dashRing(double cx, double cy, double r, double width, int n, Color c);
  // A segment of the given width with round caps.
  void line(double x0, double y0, double x1, double y1, double width, Color c);
  // Pixels whose centres are inside the outline by the even-odd rule.
  void fillPoly(const std::vector<iconPt>& points, Color c);
  // Pixels whose centres are within r of the rectangle (x0, y0)-(x1, y1) shrunk by r.
  void roundRect(double x0, double y0, double x1, double y1, double r, Color c);
  // The canvas reduced by k: each output pixel averages a k x k block, channels * 255 truncated.
  iconImage toRGBA(int k) const;
};

// A transparent canvas; negative sizes count as 0.
iconCanvas newIconCanvas(int w, int h);
// Even-odd crossing test of the point against the outline.
bool iconPIP(const std::vector<iconPt>& points, double px, double py);

}  // namespace ui
