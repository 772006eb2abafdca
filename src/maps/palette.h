// The atlas palette a map brings along: 16-pixel pictures whose cells stand for tile codes, and
// the kinds of the codes beyond the classic range.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "maps/image.h"
#include "maps/tile.h"

namespace maps {

inline constexpr int kCellPx = 16;
// Cells from this index on show appended codes (256 and up), whose kinds come from the table.
inline constexpr int kFirstAppendedCell = 255;
// The highest classic code; every palette defines at least this many.
inline constexpr TileType kClassicMaxCode = 190;

struct Palette {
  std::optional<Image> Atlas;
  TileType MaxCode = 0;
  ExtTable Ext;
  std::vector<bool> opaque;  // per atlas cell: any pixel with alpha above 8

  // Cells per atlas row follow the atlas width, the rule the map renderer uses too.
  int cellsPerRow() const { return Atlas ? Atlas->Width / kCellPx : 0; }
  int cellCount() const { return Atlas ? cellsPerRow() * (Atlas->Height / kCellPx) : 0; }
};

// None when the bytes are empty or are not a PNG this build can decode.
std::optional<Palette> PaletteFromPNG(std::string_view png, const ExtTable& ext, TileType maxCode);
Palette paletteFromImage(Image img, const ExtTable& ext, TileType maxCode);
bool cellOpaque(const Image& atlas, int cell);
void stripAppendedBlack(Palette& p);
void keyCellBlack(Image& atlas, int x0, int y0, int size);
// The atlas as a PNG file; empty without an atlas or when encoding fails.
std::string EncodePNG(const Palette& p);

}  // namespace maps
