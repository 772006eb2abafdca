// The small map: a headerless LVL of 138 x 157 tiles at file position (420, 454), with five
// rounded safe zones (a base at each end, one in the middle, one at each side) and sparse cover.
#include "base/format.h"
#include "mapgen.h"

namespace mapgen {

namespace {

constexpr int kW = 138, kH = 157;
constexpr int kWallRects = 81;
constexpr int kWallCells = 476;
constexpr int kDecorCells = 94;

void half(Board& b, const Xform& t) {
  // Shields in front of the base, and cover further out.
  line(b, t, 48, 26, 58, 31, 1.5, kWall);
  line(b, t, 89, 26, 79, 31, 1.5, kWall);
  box(b, t, 18, 30, 14, 2, kWall);
  box(b, t, 106, 30, 14, 2, kWall);
  line(b, t, 28, 50, 34, 56, 1.5, kWall);
  line(b, t, 109, 50, 103, 56, 1.5, kWall);
  box(b, t, 10, 110, 3, 12, kWall);
  box(b, t, 64, 46, 10, 2, kWall);
}

}  // namespace

base::Result<Board> SmallBoard() {
  Board b(kW, kH);
  const Xform id{}, rot{true, kW, kH};
  octagon(b, 61, 4, 15, 15, 4, kSafe);
  octagon(b, 62, 138, 15, 15, 4, kSafe);
  octagon(b, 62, 72, 14, 12, 4, kSafe);
  octagon(b, 6, 74, 12, 8, 2, kSafe);
  octagon(b, 120, 75, 12, 8, 2, kSafe);
  for (const Xform& t : {id, rot}) {
    box(b, t, 57, 0, 23, 23, kKeep);
    box(b, t, 2, 70, 20, 16, kKeep);
  }
  box(b, id, 58, 68, 22, 20, kKeep);
  half(b, id);
  half(b, rot);
  const auto spots = halfTurnPairs(lattice(3, 3, kW - 4, kH / 2, 6, 3), kW, kH);
  base::Status st = tune(b, kWallRects, kWallCells, spots, 3);
  if (!st.ok()) return base::Errorf("small map: %w", st.error());
  // Markers: the four corners (they fix the map's extent), then rims along the bases.
  std::vector<std::pair<int, int>> marks = {{0, 0}, {kW - 1, kH - 1}, {kW - 1, 0}, {0, kH - 1}};
  for (int x = 58; x < 80; x += 2) {
    marks.push_back({x, 21});
    marks.push_back({kW - 1 - x, kH - 1 - 21});
  }
  for (int y = 66; y < 90; y += 2) {
    marks.push_back({56, y});
    marks.push_back({kW - 1 - 56, kH - 1 - y});
    marks.push_back({4, y});
    marks.push_back({kW - 1 - 4, kH - 1 - y});
  }
  for (int x = 4; x < 22; x += 2) {
    marks.push_back({x, 70});
    marks.push_back({kW - 1 - x, kH - 1 - 70});
    marks.push_back({x, 86});
    marks.push_back({kW - 1 - x, kH - 1 - 86});
  }
  st = sprinkle(b, kDecor, kDecorCells, marks);
  if (!st.ok()) return base::Errorf("small map: %w", st.error());
  return b;
}

}  // namespace mapgen
