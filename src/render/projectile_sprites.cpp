/*
 * Draws small tinted shapes by copying cells from a lazily built sheet of white masks. Each Stamp
 * call first redraws the sheet if stale() finds it missing or out of date, then rounds the size
 * and sub-pixel position to a prepared variant and copies that cell. Building and stamping share
 * cellIndex, so both must agree on the sheet's layout.
 */
#include "render/projectile_sprites.h"

#include <algorithm>
#include <cmath>

#include "platform/renderer.h"
#include "platform/vector.h"

namespace render {

namespace {

// The largest cross reaches 7.875 + 3.6 = 11.475 from the cell's edge, so shapes stay clear of
// neighbouring cells; larger sizes or strokes need this rechecked.
constexpr int kCell = 14;      // edge of one mask's cell; its centre sits at kCell / 2 plus the offset
constexpr int kOffsets = 8;    // sub-pixel offsets per axis
constexpr int kSizes = 17;     // sizes per ranged shape, both ends included
constexpr int kPerRow = 64;    // cells per sheet row
constexpr int kPerSize = kOffsets * kOffsets;
// 2 * 17 * 64 + 64 = 2240 cells, which fill 35 rows of 64.
constexpr int kCells = 2 * kSizes * kPerSize + kPerSize;  // crosses, dots, trail dots

constexpr float kStroke = 1.8f, kTrailRadius = 1.3f;
constexpr platform::Color kWhite{255, 255, 255, 255};

// Rounds to the nearest step and clamps at both ends: a cross of size 3.1 in 2.6 to 3.6 gives t =
// 8, step 8.
int sizeStep(float size, float lo, float hi) {
  const float t = (size - lo) / (hi - lo) * (kSizes - 1);
  if (!(t > 0)) return 0;  // also NaN
  return std::min(kSizes - 1, static_cast<int>(std::lround(t)));
}

float sizeAt(int step, float lo, float hi) { return lo + (hi - lo) * static_cast<float>(step) / (kSizes - 1); }

// Dot, step 2, ox 3, oy 1 gives 1088 + 128 + 8 + 3 = 1227: column 11 of row 19.
int cellIndex(ProjectileSprites::Shape shape, int step, int ox, int oy) {
  const int first = shape == ProjectileSprites::Cross ? 0
                    : shape == ProjectileSprites::Dot ? kSizes * kPerSize
                                                      : 2 * kSizes * kPerSize;
  return first + step * kPerSize + oy * kOffsets + ox;
}

void drawShape(const platform::Image& dst, ProjectileSprites::Shape shape, float size, float x, float y) {
  switch (shape) {
    case ProjectileSprites::Cross:
      platform::StrokeLine(dst, x - size, y, x + size, y, kStroke, kWhite, true);
      platform::StrokeLine(dst, x, y - size, x, y + size, kStroke, kWhite, true);
      return;
    case ProjectileSprites::Dot:
      platform::FillCircle(dst, x, y, size, kWhite, true);
      return;
    case ProjectileSprites::TrailDot:
      platform::FillCircle(dst, x, y, kTrailRadius, kWhite, true);
      return;
  }
}

}  // namespace

void ProjectileSprites::build() {
  builtFor = platform::CurrentRenderer();
  const int rows = (kCells + kPerRow - 1) / kPerRow;
  sheet = platform::NewImage(kPerRow * kCell, rows * kCell);
  auto place = [&](Shape shape, int step, float size) {
    for (int oy = 0; oy < kOffsets; oy++) {
      for (int ox = 0; ox < kOffsets; ox++) {
        const int i = cellIndex(shape, step, ox, oy);
        const float x = static_cast<float>(i % kPerRow * kCell + kCell / 2) + static_cast<float>(ox) / kOffsets;
        const float y = static_cast<float>(i / kPerRow * kCell + kCell / 2) + static_cast<float>(oy) / kOffsets;
        drawShape(sheet, shape, size, x, y);
      }
    }
  };
  for (int s = 0; s < kSizes; s++) {
    place(Cross, s, sizeAt(s, kCrossMin, kCrossMax));
    place(Dot, s, sizeAt(s, kDotMin, kDotMax));
  }
  place(TrailDot, 0, kTrailRadius);
  // Read once the sheet is drawn, as the value stale() compares against.
  builtGen = sheet.State()->gen;
}

bool ProjectileSprites::stale() const {
  // Valid() comes first so that State() is not read on an empty sheet.
  return !sheet.Valid() || builtFor != platform::CurrentRenderer() || sheet.State()->gen != builtGen;
}

void ProjectileSprites::Stamp(const platform::Image& dst, Shape shape, float size, float x, float y, platform::Color c) {
  // The bound keeps x * 8 below 2^23, where a float still holds halves and the int casts cannot
  // overflow.
  if (!std::isfinite(x) || !std::isfinite(y) || std::abs(x) > 1e6f || std::abs(y) > 1e6f) return;
  if (stale()) build();
  const int step = shape == Cross ? sizeStep(size, kCrossMin, kCrossMax)
                   : shape == Dot ? sizeStep(size, kDotMin, kDotMax)
                                  : 0;
  // The nearest of the sheet's offsets; the cell lands on whole pixels, so it is copied texel
  // for texel.
  const float fx = std::floor(x * kOffsets + 0.5f), fy = std::floor(y * kOffsets + 0.5f);
  // Floor and mask also work left of zero: x = -0.3 gives fx = -2, qx = 6 and px = -1, which is -1
  // + 6/8 = -0.25.
  const auto qx = static_cast<int>(fx) & (kOffsets - 1), qy = static_cast<int>(fy) & (kOffsets - 1);
  const int px = static_cast<int>(std::floor(fx / kOffsets)), py = static_cast<int>(std::floor(fy / kOffsets));
  const int i = cellIndex(shape, step, qx, qy);
  const int cx = i % kPerRow * kCell, cy = i / kPerRow * kCell;
  platform::DrawImageOptions o;
  o.Geo.Translate(px - kCell / 2, py - kCell / 2);
  o.Scale = {c.R / 255.0f, c.G / 255.0f, c.B / 255.0f, c.A / 255.0f};
  dst.DrawImage(sheet.SubImage({cx, cy, cx + kCell, cy + kCell}), o);
}

}  // namespace render
