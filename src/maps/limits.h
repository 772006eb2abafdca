// Bounds on what a map file may ask for. Map files are outside input: everything they size is
// checked against these before anything is allocated.
#pragma once

#include <cstdint>

namespace maps {

// Tile edge in pixels: finite, above 0, at most this.
inline constexpr double kMaxTileSize = 1024;
// Tiles of the cropped grid. An LVL spans up to 4,096 tiles each way, and its multi-tile
// objects and the one-tile margin reach a few further.
inline constexpr int64_t kMaxGridTiles = 17'000'000;
// Cells of the 40 px navigation grid over the arena: the same LVL at the usual 40 px tiles.
inline constexpr int64_t kMaxNavCells = 17'200'000;
// Bytes of a map's tile atlas image: an LVL's BMP is 0.15 MB at most, a palette's PNG a few kB.
inline constexpr uint64_t kMaxTilesetBytes = uint64_t{8} << 20;
// Map files are read whole; a full 4,096 x 4,096 LVL is 64 MiB of tile words.
inline constexpr uint64_t kMaxMapFileBytes = 80ull << 20;

}  // namespace maps
