#include "sim/nav.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace sim {
namespace {

// A grid drawn row by row: '#' is blocked, anything else walkable.
navGrid gridOf(const std::vector<std::string>& rows) {
  navGrid g;
  g.resize(static_cast<int64_t>(rows[0].size()), static_cast<int64_t>(rows.size()));
  for (size_t r = 0; r < rows.size(); r++)
    for (size_t c = 0; c < rows[r].size(); c++) g.blocked[c + r * rows[0].size()] = rows[r][c] == '#';
  return g;
}

using Cells = std::vector<std::pair<int64_t, int64_t>>;

Cells cellsOf(const navGrid& g, const std::vector<Vec2>& path) {
  Cells out;
  for (Vec2 p : path) out.push_back(g.cellOf(p));
  return out;
}

std::vector<Vec2> pathBetween(navGrid& g, int64_t c0, int64_t r0, int64_t c1, int64_t r1) {
  return g.findPath(g.center(c0, r0), g.center(c1, r1));
}

TEST(NavGrid, BuildBlocksBorderStripAndObstacleSurroundings) {
  // 1000 x 600 arena, border 24: clearance 50 from every edge.
  const Rect obstacle{400, 200, 100, 100};
  navGrid g = newNavGrid(1000, 600, 24, [&](Vec2 p, double m) { return obstacle.Expand(m).Contains(p); });
  EXPECT_EQ(g.cols, 26);
  EXPECT_EQ(g.rows, 16);
  EXPECT_FALSE(g.walkable(0, 5));   // centre x 20 lies in the border clearance
  EXPECT_TRUE(g.walkable(1, 5));    // centre x 60
  EXPECT_TRUE(g.walkable(23, 5));   // centre x 940 < 950
  EXPECT_FALSE(g.walkable(24, 5));  // centre x 980
  EXPECT_FALSE(g.walkable(25, 5));  // centre x 1020 lies beyond the right edge
  EXPECT_FALSE(g.walkable(26, 5));  // outside the grid
  EXPECT_FALSE(g.walkable(-1, 5));
  // Cell (9, 4) has centre (380, 180): 20 px from the corner's sides, so within 26 px.
  EXPECT_FALSE(g.walkable(9, 4));
  // Cell (12, 4) has centre (500, 180): x on the obstacle's right edge, 20 px above it.
  EXPECT_FALSE(g.walkable(12, 4));
  // Cell (13, 5) has centre (540, 220): 40 px right of the obstacle.
  EXPECT_TRUE(g.walkable(13, 5));
}

TEST(NavGrid, CellOfTruncatesTowardZero) {
  navGrid g;
  struct Case {
    Vec2 p;
    int64_t col, row;
  } cases[] = {{{-39, -39}, 0, 0}, {{39, 39}, 0, 0}, {{40, 79.9}, 1, 1}, {{-41, 0}, -1, 0}};
  for (const Case& c : cases) EXPECT_EQ(g.cellOf(c.p), std::make_pair(c.col, c.row)) << c.p.X;
}

TEST(NavGrid, NearestWalkableScansRingsRowByRow) {
  // Start (2, 2) is blocked; ring 1 offers (3, 1) in its top row and (1, 2) in its middle row.
  navGrid g = gridOf({
      "#####",
      "### #",
      "# ###",
      "#####",
  });
  cellPos p = g.nearestWalkable(2, 2);
  EXPECT_TRUE(p.found);
  EXPECT_EQ(p.col, 3);
  EXPECT_EQ(p.row, 1);
  // Within one row, left comes first.
  navGrid h = gridOf({
      "#####",
      "#####",
      "## ##",
      "#####",
      " ####",
  });
  p = h.nearestWalkable(2, 3);
  EXPECT_EQ(std::make_pair(p.col, p.row), std::make_pair(int64_t{2}, int64_t{2}));
  // Ring 1 empty: ring 2 holds (0, 4) only after its top rows.
  p = h.nearestWalkable(2, 4);
  EXPECT_TRUE(p.found);
  EXPECT_EQ(std::make_pair(p.col, p.row), std::make_pair(int64_t{2}, int64_t{2}));
  // A walkable cell more than 19 rings away is not found; the asked cell comes back.
  navGrid far;
  far.resize(25, 1);
  for (int64_t c = 0; c < 24; c++) far.blocked[c] = 1;
  p = far.nearestWalkable(4, 0);
  EXPECT_FALSE(p.found);
  EXPECT_EQ(p.col, 4);
  EXPECT_TRUE(far.nearestWalkable(5, 0).found);
}

TEST(NavGrid, NearestWalkableMatchesAPlainRingScanAnywhere) {
  // The scan skips cells outside the grid; it must still pick the same cell as walking every
  // cell of every ring, also for points far outside the grid.
  auto plain = [](const navGrid& g, int64_t col, int64_t row) {
    if (g.walkable(col, row)) return cellPos{col, row, true};
    for (int64_t k = 1; k <= 19; k++)
      for (int64_t dy = -k; dy <= k; dy++)
        for (int64_t dx = -k; dx <= k; dx++)
          if ((std::abs(dx) == k || std::abs(dy) == k) && g.walkable(col + dx, row + dy))
            return cellPos{col + dx, row + dy, true};
    return cellPos{col, row, false};
  };
  navGrid g;
  g.resize(30, 20);
  uint64_t x = 88172645463325252u;  // xorshift: a fixed sprinkle of open cells
  for (auto& b : g.blocked) {
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    b = x % 100 < 92;
  }
  for (int64_t row = -25; row < 45; row++) {
    for (int64_t col = -25; col < 55; col++) {
      const cellPos want = plain(g, col, row), got = g.nearestWalkable(col, row);
      ASSERT_EQ(std::make_tuple(got.col, got.row, got.found), std::make_tuple(want.col, want.row, want.found))
          << col << "," << row;
    }
  }
}

TEST(NavGrid, FindPathEndpoints) {
  navGrid g = gridOf({
      "   #   ",
      "   #   ",
      "   #   ",
      "#######",
      "       ",
  });
  // Same cell: the centre, not the exact goal point.
  std::vector<Vec2> one = g.findPath({5, 7}, {30, 33});
  ASSERT_EQ(one.size(), 1u);
  EXPECT_EQ(one[0], (Vec2{20, 20}));
  // Walled off: the open list runs dry.
  EXPECT_TRUE(pathBetween(g, 0, 0, 6, 0).empty());
  EXPECT_TRUE(pathBetween(g, 0, 0, 0, 4).empty());
  // A start inside the wall starts from the nearest walkable cell: (2, 2) from (3, 3).
  std::vector<Vec2> fromWall = pathBetween(g, 3, 3, 0, 0);
  ASSERT_FALSE(fromWall.empty());
  EXPECT_EQ(cellsOf(g, fromWall).front(), std::make_pair(int64_t{2}, int64_t{2}));
  EXPECT_EQ(cellsOf(g, fromWall).back(), std::make_pair(int64_t{0}, int64_t{0}));
  // No grid cells at all: nothing to plan on.
  navGrid empty;
  EXPECT_TRUE(empty.findPath({10, 10}, {100, 100}).empty());
}

TEST(NavGrid, DiagonalStepsDoNotCutCorners) {
  navGrid g = gridOf({
      " #",
      "# ",
  });
  EXPECT_TRUE(pathBetween(g, 0, 0, 1, 1).empty());
  navGrid h = gridOf({
      "  ",
      "# ",
  });
  EXPECT_EQ(cellsOf(h, pathBetween(h, 0, 0, 1, 1)), (Cells{{0, 0}, {1, 0}, {1, 1}}));
}

TEST(NavGrid, EqualCostPathsFallTheSameWay) {
  // Pinned: which of several optimal paths comes back follows from the neighbour order, the
  // octile constants and the heap's strict comparisons.
  struct Case {
    std::vector<std::string> rows;
    int64_t c0, r0, c1, r1;
    Cells want;
  };
  const std::vector<std::string> open(6, "        ");
  const std::vector<Case> cases = {
      {{"    ", "    ", "    "}, 0, 0, 2, 1, {{0, 0}, {1, 0}, {2, 1}}},
      {open, 0, 0, 7, 3, {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 1}, {5, 2}, {6, 3}, {7, 3}}},
      {open, 7, 5, 0, 1, {{7, 5}, {6, 5}, {5, 5}, {4, 4}, {3, 3}, {2, 3}, {1, 2}, {0, 1}}},
      {{"    #   ", "    #   ", "    #   ", "    #   ", "    #   ", "        "},
       1, 1, 6, 1,
       {{1, 1}, {2, 2}, {2, 3}, {3, 4}, {3, 5}, {4, 5}, {5, 5}, {5, 4}, {5, 3}, {5, 2}, {6, 1}}},
  };
  for (size_t i = 0; i < cases.size(); i++) {
    const Case& c = cases[i];
    navGrid g = gridOf(c.rows);
    EXPECT_EQ(cellsOf(g, pathBetween(g, c.c0, c.r0, c.c1, c.r1)), c.want) << "case " << i;
    // A second search on the same scratch arrays gives the same answer.
    EXPECT_EQ(cellsOf(g, pathBetween(g, c.c0, c.r0, c.c1, c.r1)), c.want) << "case " << i;
  }
}

TEST(CellHeap, PopsInOrderAndEqualKeysByTheSiftRules) {
  cellHeap h;
  const double fs[] = {5, 3, 3, 8, 1, 3};
  for (int i = 0; i < 6; i++) h.push(i, fs[i]);
  std::vector<int64_t> order;
  while (h.Len() > 0) order.push_back(h.pop().first);
  // f 1 first; then the three entries of f 3 in the order the sift rules leave them: the last
  // entry moved into the root stays there when no child is strictly smaller.
  EXPECT_EQ(order, (std::vector<int64_t>{4, 5, 1, 2, 0, 3}));
}

// The heap against the sift rules written out plainly on a list: push moves an entry up while
// its f is strictly below its parent's; pop moves the last entry into the root and down, taking
// the left child when strictly below the entry, then the right one when strictly below that
// choice. Few distinct f values, so ties are everywhere; among them zero, the smallest subnormal,
// values one ulp apart and values of far-apart magnitudes, which a key that loses precision or
// order would mix up.
TEST(CellHeap, MatchesThePlainSiftRulesUnderTies) {
  const double search = 375.77164466275354;  // an f of the open benchmark search
  const double fs[16] = {0,
                         std::nextafter(0.0, 1.0),
                         0.5,
                         1,
                         std::nextafter(1.0, 2.0),
                         1.5,
                         2,
                         3.5,
                         search,
                         std::nextafter(search, 0.0),
                         std::nextafter(search, 400.0),
                         4096,
                         1e-300,
                         1e300,
                         7.5,
                         std::nextafter(7.5, 0.0)};
  struct node {
    int64_t idx;
    double f;
  };
  std::vector<node> plain;
  auto plainPush = [&](int64_t idx, double f) {
    plain.push_back({idx, f});
    for (size_t i = plain.size() - 1; i > 0 && plain[i].f < plain[(i - 1) / 2].f; i = (i - 1) / 2)
      std::swap(plain[i], plain[(i - 1) / 2]);
  };
  auto plainPop = [&] {
    const node root = plain[0];
    plain[0] = plain.back();
    plain.pop_back();
    for (size_t i = 0;;) {
      size_t chosen = i;
      const size_t l = 2 * i + 1, r = 2 * i + 2;
      if (l < plain.size() && plain[l].f < plain[i].f) chosen = l;
      if (r < plain.size() && plain[r].f < plain[chosen].f) chosen = r;
      if (chosen == i) break;
      std::swap(plain[i], plain[chosen]);
      i = chosen;
    }
    return root;
  };
  cellHeap h;
  uint64_t x = 0x9E3779B97F4A7C15u;
  auto next = [&x] {
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    return x;
  };
  int64_t id = 0;
  for (int round = 0; round < 3; round++) {
    for (int op = 0; op < 20000; op++) {
      // Pushes outnumber pops, so the heap grows to a few thousand entries and shrinks again.
      const bool push = plain.empty() || next() % 100 < static_cast<uint64_t>(round == 2 ? 30 : 60);
      if (push) {
        const double f = fs[next() % 16];
        plainPush(id, f);
        h.push(id, f);
        id++;
      } else {
        const node want = plainPop();
        const auto [gotIdx, gotF] = h.pop();
        ASSERT_EQ(gotIdx, want.idx) << "round " << round << " op " << op;
        ASSERT_EQ(gotF, want.f);
      }
      ASSERT_EQ(h.Len(), static_cast<int64_t>(plain.size()));
    }
    // Cleared between rounds, as between searches; the storage stays.
    if (round == 0) {
      h.clear();
      plain.clear();
    }
  }
}

}  // namespace
}  // namespace sim
