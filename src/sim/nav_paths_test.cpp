// A table of paths pinned on grids of every kind: open, sprinkled with blocks, walled into
// zigzags and rooms, and an arena built from obstacle rectangles, and a plain search to compare
// with on many small grids. Faster searches must give exactly these paths, ties included.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include "sim/nav.h"
#include "sim/world.h"

namespace sim {
namespace {

// A small generator with the same sequence for a seed on every machine, which the pinned tables
// rest on. The state must not start at 0: shifts and xors of 0 give 0 forever.
struct xorshift {
  uint64_t x;
  uint64_t next() {
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    return x;
  }
  // Uniform enough in [lo, hi) for picking test points.
  double in(double lo, double hi) { return lo + static_cast<double>(next() % 1'000'000) / 1e6 * (hi - lo); }
};

navGrid sprinkled(int64_t cols, int64_t rows, int percent, uint64_t seed) {
  navGrid g;
  g.resize(cols, rows);
  xorshift r{seed};
  // One draw per cell in storage order, so the seed and the size fix the layout. With percent 0 no
  // draw is below the limit and the grid stays open.
  for (auto& b : g.blocked) b = r.next() % 100 < static_cast<uint64_t>(percent);
  return g;
}

// Walls across the grid every 40 rows whose gaps alternate ends, so a path zigzags.
navGrid zigzag(int64_t cols, int64_t rows) {
  navGrid g;
  g.resize(cols, rows);
  for (int64_t row = 20; row < rows; row += 40) {
    // Row 20 gives 20 / 40 = 0, so columns 0 to 11 stay open; row 60 gives 1 and leaves the last
    // 12 columns open instead.
    const bool gapLeft = (row / 40) % 2 == 0;
    for (int64_t col = 0; col < cols; col++)
      if (gapLeft ? col >= 12 : col < cols - 12) g.blocked[col + row * cols] = 1;
  }
  return g;
}

// Square rooms of 9 cells joined by one-cell doors in the middle of each wall, some shut.
navGrid rooms(int64_t cols, int64_t rows) {
  navGrid g;
  g.resize(cols, rows);
  for (int64_t row = 0; row < rows; row++) {
    for (int64_t col = 0; col < cols; col++) {
      const bool wallCol = col % 10 == 0, wallRow = row % 10 == 0;
      bool b = wallCol || wallRow;
      // Cell (10, 5) gives 75 % 9 = 3 and is open; (30, 15) gives 225 % 9 = 0 and is shut. Where
      // two walls cross, neither door rule applies and the cell stays blocked.
      if (wallCol && !wallRow && row % 10 == 5) b = (col * 7 + row) % 9 == 0;  // door, 1 in 9 shut
      if (wallRow && !wallCol && col % 10 == 5) b = (col + row * 3) % 7 == 0;
      g.blocked[col + row * cols] = b ? 1 : 0;
    }
  }
  return g;
}

// Length and FNV-1a hash of a path's cells.
struct digest {
  size_t len;
  uint64_t hash;
  bool operator==(const digest&) const = default;
};

// Lets a failed comparison print digests in nearly the form of the table entries; std::dec puts
// the stream back for the numbers that follow.
std::ostream& operator<<(std::ostream& o, const digest& d) {
  return o << "{" << d.len << ", 0x" << std::hex << d.hash << std::dec << "}";
}

digest digestOf(const navGrid& g, const std::vector<Vec2>& path) {
  // An empty path mixes nothing in and keeps this start value, so a query without a way through
  // appears in the tables as {0, 0x14650fb0739d0383}.
  uint64_t h = 1469598103934665603u;
  auto mix = [&h](int64_t v) {
    // Bytes are taken by shifting, lowest first, so the hash does not depend on the machine's byte
    // order.
    for (int i = 0; i < 8; i++) {
      h ^= static_cast<uint64_t>(v >> (8 * i)) & 0xFF;
      h *= 1099511628211u;
    }
  };
  for (Vec2 p : path) {
    // A cell's centre truncates back to that cell: column 3 has its centre at 140 px, and 140 / 40
    // gives 3 again.
    auto [c, r] = g.cellOf(p);
    mix(c);
    mix(r);
  }
  return {path.size(), h};
}

// Queries from points anywhere in and a little around the grid, one after the other on the same
// scratch arrays.
std::vector<digest> queries(navGrid& g, uint64_t seed, int n) {
  xorshift r{seed};
  const double w = static_cast<double>(g.cols) * g.cell, h = static_cast<double>(g.rows) * g.cell;
  std::vector<digest> out;
  for (int i = 0; i < n; i++) {
    // The draws must keep this order, as each one moves the generator on. Points reach 100 px past
    // the edges, 2.5 cells of 40 px, so some searches must first move an endpoint to a walkable
    // cell.
    const double fx = r.in(-100, w + 100), fy = r.in(-100, h + 100);
    const double tx = r.in(-100, w + 100), ty = r.in(-100, h + 100);
    out.push_back(digestOf(g, g.findPath({fx, fy}, {tx, ty})));
  }
  return out;
}

// Each case lists 17 digests: 16 from queries with its seed, then the corner-to-corner path. The
// queries share one grid object, so a digest also shows whether an earlier search left something
// behind.
TEST(NavPaths, Pinned) {
  struct Case {
    const char* name;
    navGrid grid;
    uint64_t seed;
    std::vector<digest> want;
  };
  std::vector<Case> cases;
  // The last entry can be checked by hand: from (2, 2) to (197, 297) is 295 rows and 195 columns,
  // so 295 steps and 296 cells.
  cases.push_back({"open", sprinkled(200, 300, 0, 1), 11,
      {
          {100, 0x260e9e31f4d15213u}, {221, 0x610dfe5e76aea6b0u}, {210, 0xb863d303893eefb6u},
          {11, 0x64847f05dc7527e7u}, {208, 0x23e9c253d5027499u}, {132, 0x91dc3a6bf5274b72u},
          {182, 0xe43a38f9515163afu}, {142, 0xce96101ca513b8f4u}, {197, 0xebd39ef6d1ba4bb0u},
          {105, 0xfdeaaf871214daa7u}, {75, 0x13223707d026ee78u}, {106, 0x71377551d89a4970u},
          {101, 0x95e5d03d10866534u}, {127, 0x63ec115ce27dabefu}, {157, 0x3070fd317fe52e9cu},
          {164, 0x21daacd13ea19370u}, {296, 0x9d042f3eda80ada0u},
      }});
  cases.push_back({"sprinkled 15%", sprinkled(60, 40, 15, 2), 12,
      {
          {11, 0x595b67987e05d48au}, {22, 0x6951d15baec9bef9u}, {25, 0x5aa33c9156f1b1f6u},
          {22, 0xcfda97e9e68115c8u}, {40, 0xc8f84e15d5485360u}, {15, 0x1af237d05300db23u},
          {27, 0x7371533aeae4d34au}, {34, 0x8be72fdb9337dbcau}, {6, 0xdf06db0422058624u},
          {37, 0x8b569b0d39012a90u}, {18, 0x8862c2f1c758c5cau}, {46, 0x256a471564da860cu},
          {14, 0xb0537ff5b6ca1c4fu}, {14, 0xebb7f07bf14001ffu}, {23, 0x526ecd93b6be8ed8u},
          {28, 0x1f5c6ac6f2a976b8u}, {59, 0x12da2c4d2a9b588au},
      }});
  cases.push_back({"sprinkled 30%", sprinkled(50, 50, 30, 3), 13,
      {
          {20, 0x0ee89c8df0a270a3u}, {34, 0xea5c229fe5dbaf5bu}, {41, 0xd3aa31eb394834e2u},
          {0, 0x14650fb0739d0383u}, {35, 0xee8ad9dea1faed70u}, {28, 0x327c2e133e50e969u},
          {8, 0x8d11e58f58a1e8c0u}, {22, 0xda56eaefbb89a2deu}, {28, 0x204bd92858ee7d07u},
          {60, 0xafc3e53b711b96fdu}, {60, 0x666199ad88872869u}, {38, 0x80e8be66cb182c7bu},
          {36, 0x7a8e0647205c1ac3u}, {10, 0x9bfdcc2a76ed7d01u}, {23, 0x70d4de4eecd0f09cu},
          {29, 0xe3add7e1712b4a96u}, {76, 0x8b810646c06cfc64u},
      }});
  // So many blocks cut the grid into pockets: 11 of the 17 queries find no path, which pins the
  // failing searches too.
  cases.push_back({"sprinkled 34%", sprinkled(80, 30, 34, 4), 14,
      {
          {49, 0xdf2a311de5f225ccu}, {0, 0x14650fb0739d0383u}, {17, 0x147456142220afccu},
          {0, 0x14650fb0739d0383u}, {0, 0x14650fb0739d0383u}, {0, 0x14650fb0739d0383u},
          {29, 0x5d0f6af8589c4b68u}, {0, 0x14650fb0739d0383u}, {0, 0x14650fb0739d0383u},
          {52, 0x9058931f9cb55851u}, {0, 0x14650fb0739d0383u}, {0, 0x14650fb0739d0383u},
          {20, 0x11549f2abd823485u}, {0, 0x14650fb0739d0383u}, {0, 0x14650fb0739d0383u},
          {32, 0xaa9e654699b58385u}, {0, 0x14650fb0739d0383u},
      }});
  cases.push_back({"zigzag", zigzag(200, 300), 15,
      {
          {125, 0xc8fb790dfcb041efu}, {604, 0x5a745eca1e59f646u}, {585, 0xb3947faeed2a1e1au},
          {402, 0xe0ba5907e8dcf093u}, {132, 0xf719a28f0fca7264u}, {981, 0x8cac1a1de7df5f5du},
          {273, 0xdbdde9047276dbbau}, {631, 0x334a665025183f96u}, {830, 0x94f0d3f9f06cca14u},
          {398, 0x4f9fa0c74d6cdf87u}, {38, 0x6f815d0be13625adu}, {461, 0x1a03399464bcddf3u},
          {344, 0xc28eb01dfdcc7e99u}, {697, 0x682fabcc8668e2a9u}, {719, 0x671c72bbf2780f36u},
          {490, 0x6a36631b999bddf6u}, {1280, 0xecc66bc9e37565ebu},
      }});
  cases.push_back({"rooms", rooms(71, 51), 16,
      {
          {19, 0x33e541b54dc39898u}, {16, 0xe19b1aa9ab312e28u}, {40, 0x5dee032d3b5a5160u},
          {35, 0xb425f57b16a26258u}, {41, 0x086df20dad0dea4bu}, {46, 0x0171bf1020201ce1u},
          {63, 0x22f3f9f095d54e3eu}, {16, 0x295b80c3fe2f3ea6u}, {20, 0x32d9003057c08a55u},
          {76, 0x991f1c4aecca3481u}, {39, 0xa41e5bde029265aau}, {42, 0xdc9da6deba7669c2u},
          {42, 0xfebf5308d434c0c3u}, {17, 0x038df81e17dd0324u}, {53, 0x668e27ce5cfa3cd0u},
          {48, 0x4e7c697c28f1f5cbu}, {79, 0xd4a1fbdc6d87b470u},
      }});
  // An arena of wall rectangles, built as a map builds it.
  World w;
  w.Width = 4000;
  w.Height = 3000;
  w.Wall = 24;
  w.Obstacles = {{800, 600, 60, 900},  {1500, 1400, 900, 60}, {3000, 1500, 60, 1000},
                 {1200, 2200, 500, 60}, {1900, 500, 150, 150}, {3300, 600, 120, 120}};
  // The grid is computed from the size, the wall and the obstacles as they stand at the call, so
  // all of them are set before this point.
  w.BuildObstacleIndex();
  w.BuildNavGrid();
  // The case gets its own copy of the grid, so its searches write to the copy's scratch arrays and
  // not to the world's.
  cases.push_back({"arena", *w.nav, 17,
      {
          {39, 0x1ffe308a94cbdd0du}, {63, 0x39091cd0d61e1f5au}, {45, 0x7bc34b57c4233d5fu},
          {73, 0xf826e366502a4bffu}, {72, 0xa9bd6e851c60c46au}, {59, 0xdde192e6746e7634u},
          {27, 0xd28d20e0e515c56eu}, {79, 0x0cf1541e73c34066u}, {17, 0xcc878923a3b1ae6bu},
          {57, 0x1c88c265eee028b0u}, {17, 0x88efc2a521630d29u}, {24, 0x8c6746bb3c62ce9cu},
          {35, 0x6cbf06b34a774990u}, {41, 0x933e5f61ffc73015u}, {71, 0xd668f404d6de8798u},
          {84, 0x9957d0d43941f1aeu}, {107, 0x906d240ed939fce8u},
      }});
  for (Case& c : cases) {
    std::vector<digest> got = queries(c.grid, c.seed, 16);
    // Corner to corner, the longest plan of each grid.
    got.push_back(digestOf(c.grid, c.grid.findPath(c.grid.center(2, 2), c.grid.center(c.grid.cols - 3, c.grid.rows - 3))));
    EXPECT_EQ(got, c.want) << c.name;
  }
}

// The generation stamp wraps without a stale cell counting as seen.
TEST(NavPaths, StampWrapKeepsPaths) {
  // The expected paths come from a grid of the same layout that has no earlier searches behind it.
  navGrid fresh = rooms(71, 51);
  const std::vector<digest> want = queries(fresh, 21, 8);
  navGrid g = rooms(71, 51);
  (void)queries(g, 22, 4);  // leave scores from earlier searches behind
  // Only three stamps are left before the largest int32_t, so eight searches that each take a new
  // one run past it.
  g.gen = std::numeric_limits<int32_t>::max() - 3;
  EXPECT_EQ(queries(g, 21, 8), want);
}

// The search written plainly from its rules: scores in a map of the grid, bounds tested at every
// step, each improved neighbour pushed on a cellHeap at once. Small grids of every shape, thin ones
// included, with many ties and walls on the borders, must give the very same paths.
std::vector<Vec2> plainPath(const navGrid& g, Vec2 from, Vec2 to) {
  auto [fc, fr] = g.cellOf(from);
  auto [tc, tr] = g.cellOf(to);
  const cellPos s = g.nearestWalkable(fc, fr), t = g.nearestWalkable(tc, tr);
  if (!s.found || !t.found) return {};
  if (s.col == t.col && s.row == t.row) return {g.center(s.col, s.row)};
  // Octile distance: for 3 columns and 1 row it gives 3 + 0.414, the cost of one diagonal and two
  // straight steps. Its rounding takes part in ties, so another way of writing the sum could
  // change a path.
  auto h = [&](int64_t c, int64_t r) {
    const double dx = static_cast<double>(std::abs(c - t.col)), dy = static_cast<double>(std::abs(r - t.row));
    return std::max(dx, dy) + 0.41421356237309503 * std::min(dx, dy);
  };
  const size_t n = static_cast<size_t>(g.cols * g.rows);
  // Infinity marks a cell not reached yet, so the first cost offered always wins.
  std::vector<double> cost(n, std::numeric_limits<double>::infinity());
  std::vector<int64_t> came(n, -1);
  cellHeap open;
  cost[s.col + s.row * g.cols] = 0;
  open.push(s.col + s.row * g.cols, h(s.col, s.row));
  // The order of the neighbours decides which of several equal-cost paths comes out: straight
  // steps first, then diagonals.
  const int64_t steps[8][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}, {1, 1}, {1, -1}, {-1, 1}, {-1, -1}};
  int64_t expanded = 0;
  while (open.Len() > 0) {
    auto [cur, f] = open.pop();
    // The goal counts when it is popped, not when it is first pushed, because a cheaper way to it
    // may still be waiting in the heap.
    if (cur == t.col + t.row * g.cols) break;
    const int64_t col = cur % g.cols, row = cur / g.cols;
    // An improved cell is pushed again while its old entry stays in the heap. If its cost fell
    // from 3 to 2.414, the old f is 0.586 too high and the entry is dropped here; the margin
    // ignores differences of rounding size.
    if (f - (cost[cur] + h(col, row)) > 1e-9) continue;
    // Only entries that pass the test above count. On a 3 x 3 grid the tenth one ends the search,
    // and a goal reached by then still gives its path.
    if (++expanded > static_cast<int64_t>(n)) break;
    for (const auto& d : steps) {
      const int64_t nc = col + d[0], nr = row + d[1];
      if (!g.walkable(nc, nr)) continue;
      // A diagonal from (0, 0) to (1, 1) needs both (1, 0) and (0, 1) open, so a path never
      // squeezes past a blocked corner.
      if (d[0] != 0 && d[1] != 0 && (!g.walkable(col + d[0], row) || !g.walkable(col, row + d[1]))) continue;
      const double tentative = cost[cur] + (d[0] != 0 && d[1] != 0 ? 1.4142135623730951 : 1);
      // Strictly less: at equal cost the parent found first stays.
      if (tentative < cost[nc + nr * g.cols]) {
        cost[nc + nr * g.cols] = tentative;
        came[nc + nr * g.cols] = cur;
        open.push(nc + nr * g.cols, tentative + h(nc, nr));
      }
    }
  }
  std::vector<Vec2> path;
  if (cost[t.col + t.row * g.cols] == std::numeric_limits<double>::infinity()) return path;
  // The start keeps -1, since no cost is below its 0, and that ends the walk back from the goal.
  // Inserting at the front puts the start first.
  for (int64_t i = t.col + t.row * g.cols; i != -1; i = came[i])
    path.insert(path.begin(), g.center(i % g.cols, i / g.cols));
  return path;
}

TEST(NavPaths, SameAsThePlainSearchOnSmallGrids) {
  xorshift r{77};
  for (int k = 0; k < 300; k++) {
    // Every fifth grid has 1 to 3 columns and every seventh 1 to 3 rows; when k is a multiple of
    // 35 both are thin. The others go up to 24.
    const int64_t cols = 1 + static_cast<int64_t>(r.next() % (k % 5 == 0 ? 3 : 24));
    const int64_t rows = 1 + static_cast<int64_t>(r.next() % (k % 7 == 0 ? 3 : 24));
    navGrid g = sprinkled(cols, rows, static_cast<int>(r.next() % 40), r.next());
    // The six queries reuse the grid's scratch arrays while plainPath starts from new ones, so
    // leftovers of an earlier search would show as a difference.
    for (int q = 0; q < 6; q++) {
      const Vec2 from{r.in(-60, static_cast<double>(cols) * 40 + 60),
                      r.in(-60, static_cast<double>(rows) * 40 + 60)};
      const Vec2 to{r.in(-60, static_cast<double>(cols) * 40 + 60),
                    r.in(-60, static_cast<double>(rows) * 40 + 60)};
      ASSERT_EQ(g.findPath(from, to), plainPath(g, from, to))
          << cols << "x" << rows << " grid " << k << " query " << q;
    }
  }
}

}  // namespace
}  // namespace sim
