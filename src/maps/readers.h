// The three map file forms and the source chooser. Every reader yields a name, placements in
// file order and a tile size, which the compiler turns into a Map.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "maps/map.h"
#include "maps/palette.h"

namespace maps {

struct Parsed {
  std::string Name;
  std::vector<Placement> Placements;
  double TileSize = 40;
  std::optional<Palette> palette;  // VXMAP only
};

// ASCII: "key: value" header lines, then one row of glyphs per line.
base::Result<Parsed> ParsePlacementsASCII(std::string_view data);
base::Result<Map> ParseASCII(std::string_view data);

// LVL: an optional leading BMP or eLVL header, then 32-bit tile words. Reading never fails;
// compiling refuses what CompileWithPalette refuses (a tile size beyond the limits, walls that
// cover too much of the map).
Parsed ParsePlacementsLVL(std::string_view data);
double elvlTileSize(std::string_view data, uint64_t headerLen);
base::Result<Map> ParseLVL(std::string_view data);

// VXMAP: one record stream holding a vxmapFile record.
base::Result<Parsed> ParseVXMAP(std::string_view data);
base::Result<Map> LoadVXMAP(std::string_view data);

// "smallmap" is the built-in small map; any other path is read from disk by its suffix; an
// empty path walks data/maps/default.vxmap, data/maps/default.txt and the built-in default.
base::Result<Map> LoadDefaultOr(const std::string& path);

}  // namespace maps
