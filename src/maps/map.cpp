#include "maps/map.h"

namespace maps {

bool Map::inGrid(TilePos p) const {
  int64_t c = 0, r = 0;
  // A position far outside the grid may lie further from its origin than 64 bits count.
  if (__builtin_sub_overflow(p.X, OriginX, &c) || __builtin_sub_overflow(p.Y, OriginY, &r)) return false;
  return c >= 0 && r >= 0 && c < Cols && r < Rows;
}

TileType Map::TileAt(TilePos p) const {
  if (!inGrid(p) || Tiles.empty()) return 0;
  return Tiles[static_cast<size_t>(row(p)) * Cols + col(p)];
}

sim::Vec2 Map::tileCenter(TilePos p) const {
  const double ts = tileSize();
  return {(col(p) + 0.5) * ts, (row(p) + 0.5) * ts};
}

sim::Rect Map::cellRect(TilePos p) const {
  const double ts = tileSize();
  return {col(p) * ts, row(p) * ts, ts, ts};
}

}  // namespace maps
