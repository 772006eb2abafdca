// What a client learns of the map at join, and the spatial queries the play screen runs on it for
// culling, safe-zone labels and effect collisions. The indexes never travel: a receiver calls
// Init after decoding. Queries write generation stamps, so one thread at a time.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "sim/geom.h"
#include "sim/rect_index.h"
#include "sim/records.h"

namespace snapshot {

struct MapInfo {
  double Width = 0;
  double Height = 0;
  double Wall = 0;    // border wall thickness
  double Bounce = 0;  // wall bounce factor
  std::vector<sim::Rect> Obstacles;  // merged walls, then asteroids
  std::vector<sim::Rect> Asteroids;  // also inside Obstacles
  sim::Rect SafeZone;                // counted only while W > 0
  std::vector<sim::Rect> SafeZones;
  std::vector<sim::Rect> HillZones;
  std::vector<sim::Wormhole> Wormholes;
  std::vector<uint8_t> Tileset;   // PNG of the tile atlas palette
  std::vector<uint16_t> TileGrid;  // tile code per render cell, row by row
  int64_t GridCols = 0;
  int64_t GridRows = 0;
  double GridTile = 0;

  // Builds the obstacle index (always) and the safe-zone index (only over a non-empty list).
  void Init();

  // Without indexes (before Init) the queries fall back to the full lists.
  std::vector<sim::Rect>& ObstaclesInRect(std::vector<sim::Rect>& dst, const sim::Rect& view);
  std::vector<sim::Rect>& SafeZonesInRect(std::vector<sim::Rect>& dst, const sim::Rect& view);
  // The point lies in an obstacle grown by radius on every side (square margin, edges inclusive).
  bool Blocked(sim::Vec2 p, double radius);
  bool InSafeZone(sim::Vec2 p);

  bool Indexed() const { return index_.has_value(); }

 private:
  // Bucket grids over Obstacles and SafeZones themselves, holding no copy of them: a map's
  // obstacles are its largest part, and every holder of the map information would keep it twice.
  // A grid counts only while its list has the length it was built over.
  std::optional<sim::obstacleIndex> index_;
  std::optional<sim::obstacleIndex> safeIndex_;
  uint64_t gen_ = 0;
};

}  // namespace snapshot
