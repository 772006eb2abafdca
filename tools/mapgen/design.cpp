/*
 * Draws map layouts on a Board and then adjusts them to exact counts. The shape primitives go
 * through Board::paint, so what was drawn first generally stays, while frame, tune and sprinkle
 * write with set. A layout is drawn first; tune then adds wall pillars, and sprinkle places
 * drawn-only cells on what is left. Both take candidates in list order, which makes the order from
 * lattice and halfTurnPairs part of the result.
 */
#include "design.h"

#include <algorithm>
#include <cmath>

#include "base/format.h"
#include "base/rng.h"
#include "maps/compile.h"

namespace mapgen {

int Board::count(char k) const { return static_cast<int>(std::count(cells.begin(), cells.end(), k)); }

// Kept cells print like empty ones, so reserved room does not show in the text.
std::string Board::Dump() const {
  std::string out;
  for (int y = 0; y < H; y++) {
    for (int x = 0; x < W; x++) {
      const char c = at(x, y);
      out.push_back(c == kEmpty || c == kKeep ? '.' : c);
    }
    out.push_back('\n');
  }
  return out;
}

// Transforms two opposite corner cells and fills between them. A half-turn swaps the corners,
// hence the min and max: on a board 180 wide, x 3 to 18 becomes 176 to 161.
void box(Board& b, const Xform& t, int x, int y, int w, int h, char k, bool over) {
  const int ax = static_cast<int>(t.x(x, y)), ay = static_cast<int>(t.y(x, y));
  const int bx = static_cast<int>(t.x(x + w - 1, y + h - 1)), by = static_cast<int>(t.y(x + w - 1, y + h - 1));
  for (int yy = std::min(ay, by); yy <= std::max(ay, by); yy++) {
    for (int xx = std::min(ax, bx); xx <= std::max(ax, bx); xx++) b.paint(xx, yy, k, over);
  }
}

void line(Board& b, const Xform& t, double x0, double y0, double x1, double y1, double thick, char k) {
  const double ax = t.x(x0, y0), ay = t.y(x0, y0), bx = t.x(x1, y1), by = t.y(x1, y1);
  const double r = thick / 2;
  const int minX = static_cast<int>(std::floor(std::min(ax, bx) - r)), maxX = static_cast<int>(std::ceil(std::max(ax, bx) + r));
  const int minY = static_cast<int>(std::floor(std::min(ay, by) - r)), maxY = static_cast<int>(std::ceil(std::max(ay, by) + r));
  const double dx = bx - ax, dy = by - ay, len2 = dx * dx + dy * dy;
  for (int y = minY; y <= maxY; y++) {
    for (int x = minX; x <= maxX; x++) {
      // u is the position along the segment of the point nearest the cell. Clamping it to 0..1
      // rounds off the ends, and a segment of length zero uses u = 0 instead of dividing by zero,
      // which paints a dot.
      double u = len2 > 0 ? ((x - ax) * dx + (y - ay) * dy) / len2 : 0;
      u = std::clamp(u, 0.0, 1.0);
      const double ex = ax + u * dx - x, ey = ay + u * dy - y;
      if (ex * ex + ey * ey <= r * r) b.paint(x, y, k);
    }
  }
}

void octagon(Board& b, int x, int y, int w, int h, int k, char kind) {
  for (int i = 0; i < h; i++) {
    // Cells cut from each end of row i. With h = 5 and k = 2 the rows lose 2, 1, 0, 1, 2.
    const int cut = i < k ? k - i : (i >= h - k ? i - (h - k) + 1 : 0);
    for (int j = cut; j < w - cut; j++) b.paint(x + j, y + i, kind);
  }
}

void frame(Board& b, int th) {
  for (int y = 0; y < b.H; y++) {
    for (int x = 0; x < b.W; x++) {
      // Uses set, so the frame replaces whatever is already there, unlike the shapes.
      if (x < th || y < th || x >= b.W - th || y >= b.H - th) b.set(x, y, kWall);
    }
  }
}

int wallRects(const Board& b) {
  maps::FlagGrid g = maps::FlagGrid::New(b.W, b.H);
  for (int y = 0; y < b.H; y++) {
    for (int x = 0; x < b.W; x++) {
      if (b.at(x, y) == kWall) g.set(x, y);
    }
  }
  return static_cast<int>(maps::greedyMesh(g, 1).size());
}

namespace {

bool clearAround(const Board& b, int x, int y, int w, int h, int margin) {
  for (int yy = y - margin; yy < y + h + margin; yy++) {
    for (int xx = x - margin; xx < x + w + margin; xx++) {
      // Kept cells count as occupied here, so pillars stay out of the room around zones. Pillars
      // already placed are walls and block their surroundings too.
      if (!b.in(xx, yy) || b.at(xx, yy) != kEmpty) return false;
    }
  }
  return true;
}

}  // namespace

base::Status tune(Board& b, int rects, int walls, const std::vector<std::pair<int, int>>& candidates,
                  int margin) {
  const int r0 = wallRects(b), w0 = b.count(kWall);
  const int pillars = rects - r0;
  int cells = walls - w0;
  // A pillar has 1 to 9 cells, so the missing cells must lie between pillars and 9 * pillars. The
  // loop keeps that true for what remains, which keeps size within 1 to 9: 12 cells in 3 pillars
  // are placed as 9, 2 and 1.
  if (pillars < 0 || cells < pillars || cells > 9 * pillars) {
    return base::Error(base::Sprintf("layout has %d wall rectangles and %d wall cells; cannot reach %d and %d",
                                     r0, w0, rects, walls));
  }
  int left = pillars;
  for (auto [x, y] : candidates) {
    if (left == 0) break;
    // As large as the rest allows: every later pillar needs at least one cell.
    const int size = std::min(9, cells - (left - 1));
    // Indexed by size, with width times height equal to the index; entry 0 is only a filler.
    static constexpr int kShapes[10][2] = {{0, 0}, {1, 1}, {2, 1}, {3, 1}, {2, 2}, {5, 1},
                                           {3, 2}, {7, 1}, {4, 2}, {3, 3}};
    const int w = kShapes[size][0], h = kShapes[size][1];
    if (!clearAround(b, x, y, w, h, margin)) continue;
    for (int yy = y; yy < y + h; yy++) {
      for (int xx = x; xx < x + w; xx++) b.set(xx, yy, kWall);
    }
    cells -= size;
    left--;
  }
  // On failure the pillars placed so far stay on the board, so the caller has to drop it.
  if (left != 0 || cells != 0) {
    return base::Error(base::Sprintf("tuning left %d pillars and %d cells unplaced", left, cells));
  }
  // Counts the finished board again, because the loop only assumes that each pillar adds exactly
  // one rectangle to the mesh.
  if (wallRects(b) != rects || b.count(kWall) != walls) return base::Error("tuning missed its counts");
  return base::Ok();
}

base::Status sprinkle(Board& b, char k, int n, const std::vector<std::pair<int, int>>& candidates) {
  for (auto [x, y] : candidates) {
    if (n == 0) break;
    // Kept cells are accepted, unlike in tune. A candidate listed twice is skipped the second
    // time, since its cell is then taken.
    if (b.at(x, y) != kEmpty && b.at(x, y) != kKeep) continue;
    b.set(x, y, k);
    n--;
  }
  if (n != 0) return base::Error(base::Sprintf("%d cells of %c found no place", n, k));
  return base::Ok();
}

std::vector<std::pair<int, int>> halfTurnPairs(const std::vector<std::pair<int, int>>& pts, int w, int h) {
  std::vector<std::pair<int, int>> out;
  for (auto [x, y] : pts) {
    out.push_back({x, y});
    // On the 204 x 303 board (14, 40) is followed by (189, 262).
    out.push_back({w - 1 - x, h - 1 - y});
  }
  return out;
}

std::vector<std::pair<int, int>> lattice(int x0, int y0, int x1, int y1, int step, uint64_t seed) {
  std::vector<std::pair<int, int>> pts;
  for (int y = y0; y <= y1; y += step) {
    for (int x = x0; x <= x1; x += step) pts.push_back({x, y});
  }
  // A fixed shuffle, so that the first points taken are spread over the whole rectangle.
  base::Rand rng(static_cast<int64_t>(seed));
  // A Fisher-Yates shuffle from the back. The condition i > 1 also covers an empty list, where i -
  // 1 would wrap. Another seed gives tune another order and so moves the pillars.
  for (size_t i = pts.size(); i > 1; i--) {
    const auto j = static_cast<size_t>(rng.Intn(static_cast<int64_t>(i)));
    std::swap(pts[i - 1], pts[j]);
  }
  return pts;
}

}  // namespace mapgen
