/*
 * Paints shapes into a grid of doubles and reduces the result to bytes. Each shape narrows its
 * bounding box with scan, tests the pixels in it and hands the hits to blend, through which all
 * painting passes; dashRing does so by way of fillCircle. Discs, rings and lines measure from a
 * pixel's integer coordinates, polygons and rounded rectangles from its centre at +0.5. Painting
 * comes first, then toRGBA, then toImage.
 */
#include "ui/icon_canvas.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "base/numconv.h"

namespace ui {

namespace {

// The whole pixels from the integer part of lo to that of hi, limited to 0..n-1 (blend drops
// everything outside, so the limit only saves the walk).
struct span {
  // Both ends are included; from above to is an empty range, as for a shape wholly off the canvas.
  int from, to;
};
// scan(-1.5, 3.9, 3) gives 0..2: -1 is raised to 0 and 3 lowered to the last index.
span scan(double lo, double hi, int n) {
  return span{std::max(base::SaturateCast<int>(lo), 0), std::min(base::SaturateCast<int>(hi), n - 1)};
}

double dist(double dx, double dy) { return std::sqrt(dx * dx + dy * dy); }

}  // namespace

iconCanvas newIconCanvas(int w, int h) {
  iconCanvas c;
  c.w = std::clamp(w, 0, platform::kMaxImageEdge);
  c.h = std::clamp(h, 0, platform::kMaxImageEdge);
  // Widened to size_t before multiplying, so that the product is not computed in int. All zeros is
  // fully transparent.
  c.pix.assign(static_cast<size_t>(c.w) * static_cast<size_t>(c.h) * 4, 0.0);
  return c;
}

void iconCanvas::blend(int x, int y, Color c, double a) {
  // Written as !(a > 0) rather than a <= 0 so that a NaN coverage is rejected too.
  if (x < 0 || y < 0 || x >= w || y >= h || !(a > 0)) return;
  if (a > 1) a = 1;
  double* p = &pix[4 * (static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x))];
  // The colour is scaled by a here, which keeps the stored values premultiplied. Red at 0.5 over
  // opaque blue gives (0.5, 0, 0.5, 1).
  p[0] = p[0] * (1 - a) + (c.R / 255.0) * a;
  p[1] = p[1] * (1 - a) + (c.G / 255.0) * a;
  p[2] = p[2] * (1 - a) + (c.B / 255.0) * a;
  p[3] = p[3] * (1 - a) + a;
}

void iconCanvas::fillCircle(double cx, double cy, double r, Color c) {
  const span ys = scan(cy - r, cy + r, h), xs = scan(cx - r, cx + r, w);
  for (int y = ys.from; y <= ys.to; y++) {
    for (int x = xs.from; x <= xs.to; x++) {
      if (dist(x - cx, y - cy) <= r) blend(x, y, c, 1);
    }
  }
}

void iconCanvas::softGlow(double cx, double cy, double r, double strength, Color c) {
  const span ys = scan(cy - r, cy + r, h), xs = scan(cx - r, cx + r, w);
  for (int y = ys.from; y <= ys.to; y++) {
    for (int x = xs.from; x <= xs.to; x++) {
      const double d = dist(x - cx, y - cy);
      if (d > r) continue;
      const double k = 1 - d / r;  // NaN for a radius of 0, which blend drops
      // A strength above 1 flattens the middle, since blend clamps: with r 4 and strength 2, d = 1
      // gives 0.5625 * 2 = 1.125, taken as 1.
      blend(x, y, c, k * k * strength);
    }
  }
}

void iconCanvas::ring(double cx, double cy, double r, double width, Color c) {
  const span ys = scan(cy - r - width, cy + r + width, h), xs = scan(cx - r - width, cx + r + width, w);
  for (int y = ys.from; y <= ys.to; y++) {
    for (int x = xs.from; x <= xs.to; x++) {
      if (std::abs(dist(x - cx, y - cy) - r) <= 0.5 * width) blend(x, y, c, 1);
    }
  }
}

// An n of 0 or less skips the loop, so the divisions by n never see zero.
void iconCanvas::dashRing(double cx, double cy, double r, double width, int n, Color c) {
  for (int i = 0; i < n; i++) {
    const double start = 2 * std::numbers::pi * i / n;
    const double end = start + 0.55 * 2 * std::numbers::pi / n;
    // Discs lie 0.03 * r apart along the arc, 1.5 pixels at r 50, so width has to exceed that for
    // a dash to look solid. Their overlaps don't show, because full coverage just replaces.
    for (double t = start; t < end; t += 0.03) fillCircle(cx + std::cos(t) * r, cy + std::sin(t) * r, 0.5 * width, c);
  }
}

void iconCanvas::line(double x0, double y0, double x1, double y1, double width, Color c) {
  const span ys = scan(std::min(y0, y1) - width, std::max(y0, y1) + width, h);
  const span xs = scan(std::min(x0, x1) - width, std::max(x0, x1) + width, w);
  const double dx = x1 - x0, dy = y1 - y0, l2 = dx * dx + dy * dy;
  for (int y = ys.from; y <= ys.to; y++) {
    for (int x = xs.from; x <= xs.to; x++) {
      // t is the pixel's projection onto the segment, 0 at the first end and 1 at the second. A
      // zero-length segment takes t = 0 to avoid 0 / 0.
      double t = l2 == 0 ? 0 : ((x - x0) * dx + (y - y0) * dy) / l2;
      // Clamping measures pixels beyond an end from that end, which makes the round cap: for (2,
      // 2)-(6, 2) and width 2, pixel (7, 2) has t 1.25, clamped to 1, and its distance of 1 is
      // just inside.
      t = std::clamp(t, 0.0, 1.0);
      if (dist(x - (x0 + t * dx), y - (y0 + t * dy)) <= 0.5 * width) blend(x, y, c, 1);
    }
  }
}

bool iconPIP(const std::vector<iconPt>& points, double px, double py) {
  bool inside = false;
  const size_t n = points.size();
  // j trails i by one, starting at the last point, so the outline closes itself. With no points j
  // wraps around, but the loop never runs.
  for (size_t i = 0, j = n - 1; i < n; j = i++) {
    const iconPt& a = points[i];
    const iconPt& b = points[j];
    // Counts edges crossed to the right of the point. The strict comparisons on both ends count a
    // shared vertex consistently, and they reject horizontal edges before the division by b.y -
    // a.y.
    if ((py < b.y) != (py < a.y) && px < (b.x - a.x) * (py - a.y) / (b.y - a.y) + a.x) inside = !inside;
  }
  return inside;
}

void iconCanvas::fillPoly(const std::vector<iconPt>& points, Color c) {
  // With no points the minimum stays above the maximum and both scans come out empty.
  double minX = 1e9, minY = 1e9, maxX = -1e9, maxY = -1e9;
  for (const iconPt& p : points) {
    minX = std::min(minX, p.x);
    minY = std::min(minY, p.y);
    maxX = std::max(maxX, p.x);
    maxY = std::max(maxY, p.y);
  }
  const span ys = scan(minY, maxY, h), xs = scan(minX, maxX, w);
  for (int y = ys.from; y <= ys.to; y++) {
    for (int x = xs.from; x <= xs.to; x++) {
      if (iconPIP(points, x + 0.5, y + 0.5)) blend(x, y, c, 1);
    }
  }
}

void iconCanvas::roundRect(double x0, double y0, double x1, double y1, double r, Color c) {
  const span ys = scan(y0, y1, h), xs = scan(x0, x1, w);
  for (int y = ys.from; y <= ys.to; y++) {
    for (int x = xs.from; x <= xs.to; x++) {
      const double sx = x + 0.5, sy = y + 0.5;
      // (qx, qy) is the nearest point of the shrunken rectangle. For 0..8 and r 2, pixel (0, 0) is
      // 2.12 from (2, 2) and stays out, while (1, 0) is 1.58 away and is painted.
      const double qx = std::max(x0 + r, std::min(sx, x1 - r)), qy = std::max(y0 + r, std::min(sy, y1 - r));
      if (dist(sx - qx, sy - qy) <= r) blend(x, y, c, 1);
    }
  }
}

iconImage iconCanvas::toRGBA(int k) const {
  iconImage out;
  if (k <= 0) return out;
  // Rows and columns that don't fill a whole block are dropped: 9 x 4 reduced by 3 is 3 x 1.
  out.w = w / k;
  out.h = h / k;
  out.pix.assign(static_cast<size_t>(out.w) * static_cast<size_t>(out.h) * 4, 0);
  const double kk = static_cast<double>(k) * k;
  for (int oy = 0; oy < out.h; oy++) {
    for (int ox = 0; ox < out.w; ox++) {
      for (int ch = 0; ch < 4; ch++) {
        double sum = 0;
        for (int j = 0; j < k; j++) {
          for (int i = 0; i < k; i++) {
            sum += pix[4 * (static_cast<size_t>(k * oy + j) * static_cast<size_t>(w) + static_cast<size_t>(k * ox + i)) +
                       static_cast<size_t>(ch)];
          }
        }
        // Averaging premultiplied values keeps transparent pixels from tinting an edge. With 4 of
        // 9 pixels opaque red, red and alpha both become 4 / 9 * 255, stored as 113.
        out.pix[4 * (static_cast<size_t>(oy) * static_cast<size_t>(out.w) + static_cast<size_t>(ox)) +
                static_cast<size_t>(ch)] = base::SaturateCast<uint8_t>(sum / kk * 255);
      }
    }
  }
  return out;
}

platform::Image iconImage::toImage() const {
  platform::Image img = platform::NewImage(w, h);
  img.WritePixels(pix);
  return img;
}

}  // namespace ui
