// The ASCII fallback map: 180 x 120 glyphs at 40 px, a wall border, a safe block near each side
// and open lanes between angled cover. Point-symmetric.
#include "base/format.h"
#include "mapgen.h"

namespace mapgen {

namespace {

constexpr int kW = 180, kH = 120;
constexpr int kWallRects = 206;
constexpr int kWallCells = 1836;
constexpr int kRocks = 23;

void half(Board& b, const Xform& t) {
  box(b, t, 3, 50, 16, 19, kSafe);
  box(b, t, 1, 46, 22, 27, kKeep);
  // Bunker around the base, open towards the middle.
  box(b, t, 3, 43, 14, 1, kWall);
  box(b, t, 3, 75, 14, 1, kWall);
  line(b, t, 17, 43, 25, 36, 1.5, kWall);
  line(b, t, 17, 75, 25, 82, 1.5, kWall);
  // Cover in front of the base.
  box(b, t, 30, 55, 3, 9, kWall);
  line(b, t, 36, 46, 42, 40, 1.5, kWall);
  line(b, t, 36, 73, 42, 79, 1.5, kWall);
  // Upper and lower lanes.
  box(b, t, 20, 12, 24, 2, kWall);
  box(b, t, 20, 106, 24, 2, kWall);
  line(b, t, 50, 8, 58, 22, 1.5, kWall);
  line(b, t, 50, 111, 58, 97, 1.5, kWall);
  box(b, t, 64, 28, 2, 14, kWall);
  box(b, t, 64, 78, 2, 14, kWall);
  // The middle: angled blocks around the centre line.
  line(b, t, 72, 50, 82, 44, 1.5, kWall);
  line(b, t, 72, 70, 82, 76, 1.5, kWall);
  box(b, t, 84, 20, 12, 3, kWall);
  line(b, t, 6, 25, 14, 30, 1.5, kWall);
  line(b, t, 6, 95, 14, 90, 1.5, kWall);
  // Asteroid clusters.
  for (auto [x, y] : {std::pair{48, 60}, std::pair{74, 14}}) {
    box(b, t, x, y, 1, 1, kRock);
    box(b, t, x + 2, y + 1, 1, 1, kRock);
    box(b, t, x - 1, y + 2, 1, 1, kRock);
    box(b, t, x + 1, y + 3, 1, 1, kRock);
    box(b, t, x + 3, y + 4, 1, 1, kRock);
  }
  box(b, t, 40, 96, 1, 1, kRock);
}

}  // namespace

base::Result<Board> ArenaBoard() {
  Board b(kW, kH);
  frame(b, 1);
  half(b, Xform{});
  half(b, Xform{true, kW, kH});
  box(b, Xform{}, 89, 59, 1, 1, kRock);  // the odd one, at the centre
  const auto spots = halfTurnPairs(lattice(4, 4, kW / 2, kH - 5, 6, 2), kW, kH);
  base::Status st = tune(b, kWallRects, kWallCells, spots, 3);
  if (!st.ok()) return base::Errorf("ascii map: %w", st.error());
  if (b.count(kRock) != kRocks) return base::Error(base::Sprintf("ascii map: %d asteroids", b.count(kRock)));
  return b;
}

base::Result<std::string> ArenaASCII() {
  auto b = ArenaBoard();
  if (!b.ok()) return b.error();
  std::string out = base::Sprintf("name: %s\n\n", kTitle);
  for (int y = 0; y < b->H; y++) {
    for (int x = 0; x < b->W; x++) {
      const char c = b->at(x, y);
      out.push_back(c == kWall ? '#' : c == kSafe ? 'S' : c == kRock ? 'O' : '.');
    }
    out.push_back('\n');
  }
  return out;
}

}  // namespace mapgen
