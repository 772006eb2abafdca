// The compiled map: the gameplay geometry every reader's placements turn into, plus what
// clients need to draw it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "maps/tile.h"
#include "sim/geom.h"
#include "sim/records.h"

namespace maps {

using Wormhole = sim::Wormhole;

// The tile size wherever it is used: 0 or less means 40.
inline double tileSize(double ts) { return ts <= 0 ? 40 : ts; }

struct Map {
  std::string Name;
  int Cols = 1;
  int Rows = 1;
  int64_t OriginX = 0;  // tile coordinates of the grid's top-left tile
  int64_t OriginY = 0;
  double TileSize = 0;
  // Gameplay tiles (kinds solid, safe, asteroid, hill), Cols x Rows row-major over the crop,
  // 0 where there is none; TileAt reads it in file coordinates.
  std::vector<TileType> Tiles;
  std::vector<sim::Rect> Obstacles;  // merged walls
  std::vector<sim::Rect> Asteroids;  // one per asteroid tile, row-major
  std::vector<sim::Rect> SafeZones;
  std::vector<sim::Rect> HillZones;
  std::vector<sim::Vec2> Spawns;
  std::vector<Wormhole> Wormholes;
  double WidthPx = 0;
  double HeightPx = 0;
  std::string Tileset;               // atlas image bytes (PNG, or an LVL's BMP); may be empty
  std::vector<uint16_t> RenderGrid;  // Cols x Rows drawable codes; empty without any

  std::vector<TilePos> wormPos;     // wormhole marker tiles, in placement order
  std::vector<TilePos> spawnTiles;  // spawn marker tiles, in placement order
  std::vector<TileType> renderTiles;  // Cols x Rows while compiling; then moved into RenderGrid
  std::optional<ExtTable> ext;

  bool operator==(const Map&) const = default;

  double tileSize() const { return maps::tileSize(TileSize); }
  int col(TilePos p) const { return static_cast<int>(p.X - OriginX); }
  int row(TilePos p) const { return static_cast<int>(p.Y - OriginY); }
  bool inGrid(TilePos p) const;
  TileType TileAt(TilePos p) const;  // 0 outside the grid
  Kind kindOf(TileType c) const { return maps::kindOf(c, ext ? &*ext : nullptr); }
  sim::Vec2 tileCenter(TilePos p) const;
  sim::Rect cellRect(TilePos p) const;
};

}  // namespace maps
