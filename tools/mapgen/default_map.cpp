// The default map: a tall arena of 204 x 303 tiles of 20.48 px, point-symmetric, with a base at
// each end, a neutral safe cross in the middle inside an octagonal ring, and three lanes between.
#include <algorithm>
#include <map>

#include "atlas.h"
#include "base/format.h"
#include "maps/vxmap.h"
#include "mapgen.h"
#include "recordstream/writer.h"

namespace mapgen {

namespace {

constexpr int kW = 204, kH = 303;

// Targets: wall rectangles, and cells of each code family.
constexpr int kWallRects = 575;
constexpr int kWallCells = 3785;  // leaves 412 atlas cells for floor markings
constexpr int kCode1Cells = 2050;
constexpr int kAtlasCells = 2147;  // solid plus decor atlas codes
constexpr int kBeacons = 216;
constexpr int kRocks = 35;

// A fence running down from (x, y0) to y1, swinging amp cells right and back at 45 degrees.
void zigzag(Board& b, const Xform& t, int x, int y0, int y1, int amp) {
  for (int y = y0; y < y1; y += amp) {
    const int dx = ((y - y0) / amp) % 2 == 0 ? amp : -amp;
    const int xs = ((y - y0) / amp) % 2 == 0 ? x : x + amp;
    line(b, t, xs, y, xs + dx, y + amp, 1.0, kWall);
  }
}

void half(Board& b, const Xform& t) {
  // Base: the safe square with room around it, a bunker open to the south and a split chevron.
  box(b, t, 94, 10, 15, 15, kSafe);
  box(b, t, 89, 5, 25, 25, kKeep);
  line(b, t, 86, 4, 79, 34, 1.6, kWall);
  line(b, t, 117, 4, 124, 34, 1.6, kWall);
  line(b, t, 86, 40, 97, 45, 1.6, kWall);
  line(b, t, 106, 45, 117, 40, 1.6, kWall);
  // Flank cover: L blocks beside the base.
  box(b, t, 38, 18, 18, 2, kWall);
  box(b, t, 38, 20, 2, 12, kWall);
  box(b, t, 148, 18, 18, 2, kWall);
  box(b, t, 164, 20, 2, 12, kWall);
  // Corner deflectors that keep the corners from being dead ends.
  line(b, t, 8, 60, 24, 44, 1.6, kWall);
  line(b, t, 195, 60, 179, 44, 1.6, kWall);
  // Lane dividers: long bars with angled ends.
  // Lane dividers: zigzag fences with angled ends.
  zigzag(b, t, 62, 56, 96, 4);
  line(b, t, 63, 96, 72, 106, 1.6, kWall);
  zigzag(b, t, 137, 56, 96, 4);
  line(b, t, 140, 96, 131, 106, 1.6, kWall);
  // Mid-field deflectors in the side lanes.
  line(b, t, 22, 84, 44, 104, 1.6, kWall);
  line(b, t, 181, 84, 159, 104, 1.6, kWall);
  // Blocks in the central lane.
  box(b, t, 86, 66, 9, 3, kWall);
  box(b, t, 109, 66, 9, 3, kWall);
  line(b, t, 96, 88, 107, 88, 1.5, kWall);
  // Zigzags before the ring.
  line(b, t, 10, 124, 30, 114, 1.6, kWall);
  line(b, t, 30, 114, 46, 126, 1.6, kWall);
  line(b, t, 193, 124, 173, 114, 1.6, kWall);
  line(b, t, 173, 114, 157, 126, 1.6, kWall);
  // Octagonal ring around the centre, open at its four sides.
  const double cx = 101.5, cy = 151, r = 25, c = 10;
  line(b, t, cx - r + c, cy - r, cx - 6, cy - r, 1.5, kWall);
  line(b, t, cx + 6, cy - r, cx + r - c, cy - r, 1.5, kWall);
  line(b, t, cx + r - c, cy - r, cx + r, cy - r + c, 1.6, kWall);
  line(b, t, cx + r, cy - r + c, cx + r, cy - 6, 1.5, kWall);
  line(b, t, cx - r + c, cy - r, cx - r, cy - r + c, 1.6, kWall);
  line(b, t, cx - r, cy - r + c, cx - r, cy - 6, 1.5, kWall);
  // Asteroid fields: three clusters of five.
  for (auto [x, y] : {std::pair{30, 70}, std::pair{173, 70}, std::pair{101, 110}}) {
    box(b, t, x, y, 1, 1, kRock);
    box(b, t, x - 2, y, 1, 1, kRock);
    box(b, t, x + 2, y, 1, 1, kRock);
    box(b, t, x, y - 2, 1, 1, kRock);
    box(b, t, x, y + 2, 1, 1, kRock);
  }
  box(b, t, 50, 135, 1, 1, kRock);
  box(b, t, 153, 135, 1, 1, kRock);
}

}  // namespace

base::Result<Board> DefaultBoard() {
  Board b(kW, kH);
  frame(b, 2);
  half(b, Xform{});
  half(b, Xform{true, kW, kH});
  // The neutral cross: 125 safe tiles meshed into three rectangles.
  box(b, Xform{}, 94, 149, 15, 5, kSafe);
  box(b, Xform{}, 99, 144, 5, 15, kSafe);
  box(b, Xform{}, 90, 140, 23, 23, kKeep);
  // The odd asteroid out, beside the cross.
  box(b, Xform{}, 60, 151, 1, 1, kRock);

  // Walls: code 1 cells plus the solid atlas cells; the rest of the atlas cells are markings.
  base::Status st = tune(b, kWallRects, kWallCells, halfTurnPairs(lattice(6, 6, kW - 8, kH / 2 - 6, 7, 1), kW, kH), 4);
  if (!st.ok()) return base::Errorf("default map: %w", st.error());

  // Lane lights: dotted lines down the lanes.
  std::vector<std::pair<int, int>> lights;
  for (int y = 40; y <= 146; y += 3) {
    for (int x : {14, 52, 76, 127, 151, 189}) lights.push_back({x, y});
  }
  st = sprinkle(b, kBeacon, kBeacons, halfTurnPairs(lights, kW, kH));
  if (!st.ok()) return base::Errorf("default map: %w", st.error());

  // Floor markings: aprons around the safe zones, then trim along the walls.
  const int solidAtlas = b.count(kWall) - kCode1Cells;
  const int decor = kAtlasCells - solidAtlas;
  std::vector<std::pair<int, int>> marks;
  for (int y = 0; y < kH / 2; y++) {
    for (int x = 0; x < kW; x++) {
      if (b.at(x, y) != kKeep) continue;
      bool nearSafe = false;
      for (int dy = -2; dy <= 2; dy++) {
        for (int dx = -2; dx <= 2; dx++) nearSafe = nearSafe || b.at(x + dx, y + dy) == kSafe;
      }
      if (nearSafe) marks.push_back({x, y});
    }
  }
  for (int y = 0; y < kH / 2; y++) {
    for (int x = 0; x < kW; x++) {
      if (b.at(x, y) != kEmpty) continue;
      const bool byWall = b.at(x - 1, y) == kWall || b.at(x + 1, y) == kWall || b.at(x, y - 1) == kWall ||
                          b.at(x, y + 1) == kWall;
      if (byWall && x > 2 && y > 2 && x < kW - 3) marks.push_back({x, y});
    }
  }
  st = sprinkle(b, kDecor, decor, halfTurnPairs(marks, kW, kH));
  if (!st.ok()) return base::Errorf("default map: %w", st.error());
  if (b.count(kRock) != kRocks) return base::Error(base::Sprintf("default map: %d asteroids", b.count(kRock)));
  return b;
}

}  // namespace mapgen
