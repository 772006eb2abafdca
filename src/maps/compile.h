// Compilation: placements of any map form become the compiled Map.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/result.h"
#include "maps/map.h"
#include "maps/palette.h"

namespace maps {

// Refuses only what no arena could hold or serve: a tile size that is not finite or above the
// limit, a grid or arena beyond the limits of limits.h ("map of 5000 x 9000 tiles is too large
// ..."), and walls or safe zones that would fill more of the rectangle indexes than a client
// takes ("obstacles cover too much of the map", coverage.h).
base::Result<Map> CompileWithPalette(std::string name, const std::vector<Placement>& placements,
                                     const Palette* palette, double tileSize);
inline base::Result<Map> CompileScaled(std::string name, const std::vector<Placement>& placements,
                                       double tileSize) {
  return CompileWithPalette(std::move(name), placements, nullptr, tileSize);
}

// A rows x cols grid of flags, row-major.
struct FlagGrid {
  int Cols = 0;
  int Rows = 0;
  std::vector<uint8_t> Set;

  static FlagGrid New(int cols, int rows);
  bool at(int c, int r) const { return Set[static_cast<size_t>(r) * Cols + c] != 0; }
  void set(int c, int r) { Set[static_cast<size_t>(r) * Cols + c] = 1; }
};

// Rectangles in the row-major order of their top-left cells, each as wide as it can be and
// then as tall.
std::vector<sim::Rect> greedyMesh(const FlagGrid& grid, double ts);
std::vector<sim::Rect> MeshPositions(const std::vector<TilePos>& positions, double ts);

// One unit edge of an outline, pixels.
struct Segment {
  double X1 = 0, Y1 = 0, X2 = 0, Y2 = 0;
  bool operator==(const Segment&) const = default;
};
// The outline of the union of tile-aligned rectangles: edges shared by two cancel. Sorted
// (horizontal edges first, then by row and column) so the result is the same every time.
std::vector<Segment> OutlineSegments(const std::vector<sim::Rect>& rects, double ts);

// Steps of compilation, in the order they run; finalize stops at a coverage refusal.
base::Status finalize(Map& m);
void meshSolids(Map& m);
void collectAsteroids(Map& m);
std::vector<sim::Rect> deriveKindZones(const Map& m, Kind kind, int minArea);
void packRenderGrid(Map& m);
void pairWormholes(Map& m);
void deriveSpawns(Map& m);

}  // namespace maps
