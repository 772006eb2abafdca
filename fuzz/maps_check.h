// What the map fuzz target checks for any input, shared with the test that replays the saved
// seeds. The first byte picks the reader (0 ASCII, 1 LVL, 2 VXMAP, others wrap), the rest is the
// file: reading and compiling never crash, and a map that compiles stays within the limits.
#pragma once

#include <cmath>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "maps/limits.h"
#include "maps/map.h"
#include "maps/readers.h"

namespace fuzzcheck {

enum MapForm : uint8_t { MapASCII = 0, MapLVL = 1, MapVXMAP = 2 };

inline std::string CheckCompiledMap(const maps::Map& m) {
  const double ts = m.tileSize();
  if (!(std::isfinite(ts) && ts > 0 && ts <= maps::kMaxTileSize)) return "tile size beyond the limits";
  if (m.Cols < 1 || m.Rows < 1 || int64_t{m.Cols} * m.Rows > maps::kMaxGridTiles) {
    return "grid beyond the limits";
  }
  const size_t cells = static_cast<size_t>(m.Cols) * static_cast<size_t>(m.Rows);
  if (!m.Tiles.empty() && m.Tiles.size() != cells) return "tiles do not cover the grid";
  if (!m.RenderGrid.empty() && m.RenderGrid.size() != cells) return "render grid does not cover the grid";
  if (!(m.WidthPx >= 0 && m.HeightPx >= 0 && std::isfinite(m.WidthPx) && std::isfinite(m.HeightPx))) {
    return "arena size is not finite";
  }
  return "";
}

// Empty when all is well, else what went wrong.
inline std::string CheckMaps(std::span<const uint8_t> data) {
  if (data.empty()) return "";
  const std::string_view file(reinterpret_cast<const char*>(data.data()) + 1, data.size() - 1);
  auto read = [&]() -> base::Result<maps::Map> {
    switch (data[0] % 3) {
      case MapASCII: return maps::ParseASCII(file);
      case MapLVL: return maps::ParseLVL(file);
      default: return maps::LoadVXMAP(file);
    }
  };
  base::Result<maps::Map> m = read();
  return m.ok() ? CheckCompiledMap(*m) : "";
}

}  // namespace fuzzcheck
