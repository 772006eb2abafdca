/*
 * Turns an atlas picture into a Palette, and a Palette's atlas back into PNG bytes. Decoded images
 * pass through paletteFromImage, which tests every cell for visible pixels, settles MaxCode from
 * the result, and only then clears black from the appended cells and tests those again. A cell
 * visible only through black therefore still raises MaxCode, although its opaque flag ends up
 * false.
 */
#include "maps/palette.h"

#include <algorithm>

namespace maps {

namespace {

// Pixel square of a cell in an atlas with n cells to a row.
void cellOrigin(const Image& atlas, int cell, int* x, int* y) {
  const int n = atlas.Width / kCellPx;
  *x = n > 0 ? (cell % n) * kCellPx : 0;
  *y = n > 0 ? (cell / n) * kCellPx : 0;
}

}  // namespace

std::optional<Palette> PaletteFromPNG(std::string_view png, const ExtTable& ext, TileType maxCode) {
  if (png.empty()) return std::nullopt;
  auto img = DecodePNG(png);
  if (!img.ok()) return std::nullopt;
  return paletteFromImage(std::move(img).value(), ext, maxCode);
}

Palette paletteFromImage(Image img, const ExtTable& ext, TileType maxCode) {
  Palette p;
  p.Atlas = std::move(img);
  p.Ext = ext;
  const int cells = p.cellCount();
  p.opaque.assign(static_cast<size_t>(cells), false);
  int last = 0;
  for (int i = 0; i < cells; i++) {
    p.opaque[static_cast<size_t>(i)] = cellOpaque(*p.Atlas, i);
    // Cell i shows code i + 1, so a last visible cell 320 gives 321; clear cells in between don't
    // lower it.
    if (p.opaque[static_cast<size_t>(i)]) last = i + 1;
  }
  // Cells past the last 16-bit code cannot be placed; they do not raise MaxCode beyond it.
  const int top = std::max({static_cast<int>(maxCode), std::min(last, 65535), static_cast<int>(kClassicMaxCode)});
  p.MaxCode = static_cast<TileType>(top);
  stripAppendedBlack(p);
  return p;
}

bool cellOpaque(const Image& atlas, int cell) {
  // An atlas narrower than one cell has no cells; cellOrigin would otherwise send each index to
  // the corner at 0, 0.
  if (atlas.Width / kCellPx <= 0) return false;
  int x0, y0;
  cellOrigin(atlas, cell, &x0, &y0);
  for (int y = y0; y < y0 + kCellPx; y++) {
    if (y < 0 || y >= atlas.Height) continue;
    for (int x = x0; x < x0 + kCellPx; x++) {
      if (x < 0 || x >= atlas.Width) continue;
      if (atlas.At(x, y)[3] > 8) return true;
    }
  }
  return false;
}

// Only exact black loses its alpha: 0,0,1 stays visible. Nothing is clipped here, so the caller
// must pass a square wholly inside the image.
void keyCellBlack(Image& atlas, int x0, int y0, int size) {
  for (int y = y0; y < y0 + size; y++) {
    for (int x = x0; x < x0 + size; x++) {
      uint8_t* px = atlas.At(x, y);
      if (px[0] == 0 && px[1] == 0 && px[2] == 0) px[3] = 0;
    }
  }
}

void stripAppendedBlack(Palette& p) {
  if (!p.Atlas) return;
  Image& atlas = *p.Atlas;
  const int cells = p.cellCount();
  for (int j = kFirstAppendedCell; j < cells; j++) {
    int x0, y0;
    cellOrigin(atlas, j, &x0, &y0);
    if (x0 + kCellPx > atlas.Width || y0 + kCellPx > atlas.Height) continue;
    keyCellBlack(atlas, x0, y0, kCellPx);
    if (p.opaque.size() < static_cast<size_t>(j) + 1) p.opaque.resize(static_cast<size_t>(j) + 1, false);
    p.opaque[static_cast<size_t>(j)] = cellOpaque(atlas, j);
  }
}

std::string EncodePNG(const Palette& p) {
  if (!p.Atlas) return {};
  return EncodePNG(*p.Atlas);
}

}  // namespace maps
