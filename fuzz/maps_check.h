// What the map fuzz target checks for any input, shared with the test that replays the saved
// seeds. The first byte picks the reader (0 ASCII, 1 LVL, 2 VXMAP, others wrap), the rest is the
// file: reading and compiling never crash, and a map that compiles stays within the limits.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "maps/limits.h"
#include "maps/map.h"
#include "maps/compile.h"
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

// Grids this large compile for many milliseconds; the fuzz target passes them by (full=false)
// so that it keeps its pace, while refusals of larger grids are still exercised.
inline constexpr int64_t kQuickGridTiles = int64_t{1} << 16;

// Empty when all is well, else what went wrong.
inline std::string CheckMaps(std::span<const uint8_t> data, bool full = true) {
  if (data.empty()) return "";
  const std::string_view file(reinterpret_cast<const char*>(data.data()) + 1, data.size() - 1);
  auto read = [&]() -> base::Result<maps::Parsed> {
    switch (data[0] % 3) {
      case MapASCII: return maps::ParsePlacementsASCII(file);
      case MapLVL: return maps::ParsePlacementsLVL(file);
      default: return maps::ParseVXMAP(file);
    }
  };
  base::Result<maps::Parsed> p = read();
  if (!p.ok()) return "";
  if (!full && !p->Placements.empty()) {
    int64_t x0 = INT64_MAX, y0 = INT64_MAX, x1 = INT64_MIN, y1 = INT64_MIN;
    for (const maps::Placement& c : p->Placements) {
      x0 = std::min<int64_t>(x0, c.Anchor.X), x1 = std::max<int64_t>(x1, c.Anchor.X);
      y0 = std::min<int64_t>(y0, c.Anchor.Y), y1 = std::max<int64_t>(y1, c.Anchor.Y);
    }
    // Anchors span the whole 64-bit range: the areas are counted in doubles, which cannot wrap.
    const double w = static_cast<double>(x1) - static_cast<double>(x0);
    const double h = static_cast<double>(y1) - static_cast<double>(y0);
    const double inner = (w + 1) * (h + 1), outer = (w + 16) * (h + 16);
    if (outer > static_cast<double>(kQuickGridTiles) && inner <= static_cast<double>(maps::kMaxGridTiles)) return "";
  }
  const maps::Palette* pal = p->palette ? &*p->palette : nullptr;
  auto m = maps::CompileWithPalette(p->Name, p->Placements, pal, p->TileSize);
  return m.ok() ? CheckCompiledMap(*m) : "";
}

}  // namespace fuzzcheck
