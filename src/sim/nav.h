// The coarse walkability grid that bots plan their way around walls with, and its A* search.
// The grid is built once with the world and never changes; each search reuses the scratch arrays
// through a generation stamp, so a search allocates only the path it returns.
#pragma once

#include <cstdint>
#include <functional>
#include <limits>
#include <utility>
#include <vector>

#include "sim/geom.h"

namespace sim {

// Binary min-heap of (cell index, f) entries on f, its storage reused from one search to the
// next. The exact sift rules decide which of several equal-cost entries pops first, so paths are
// the same on every machine. An f is a cost plus a distance, never negative nor NaN, and such
// doubles order like their bit patterns read as integers: the heap keeps those keys, whose
// comparisons are quicker on the chains of a sift than the doubles' (a quarter off the open
// search's heap time). The keys live apart from the indices, one position higher (position p's
// children at 2p and 2p + 1, its parent at p / 2). Slot 0 holds the smallest key, so an entry
// moving up stops at the root without a test of its own, and every slot past the last entry holds
// infinity's key: a descent never asks whether a child exists, and can look two levels ahead.
struct cellHeap {
  static constexpr int64_t kEmpty = 0x7FF0000000000000;  // +infinity's bits
  std::vector<int64_t> key{
      std::numeric_limits<int64_t>::min(), kEmpty, kEmpty, kEmpty, kEmpty, kEmpty, kEmpty, kEmpty};
  std::vector<int32_t> idx{std::vector<int32_t>(2, -1)};
  size_t n = 0;

  int64_t Len() const { return static_cast<int64_t>(n); }
  void push(int64_t cell, double cost);  // cost >= 0
  std::pair<int64_t, double> pop();      // only when Len() > 0
  void clear();                          // keeps the storage
};

struct cellPos {
  int64_t col = 0;
  int64_t row = 0;
  bool found = false;
};

struct navGrid {
  double cell = 40;
  int64_t cols = 0;
  int64_t rows = 0;
  std::vector<uint8_t> blocked;  // index col + row * cols
  // Search scratch, sized on the first search. Cell indices fit 32 bits: the grid is capped
  // at 17.2 million cells.
  std::vector<double> gscore;  // valid only where seen == gen
  std::vector<int32_t> came;   // -1 for the start
  std::vector<int32_t> seen;
  int32_t gen = 0;
  cellHeap open;

  // Sizes every per-cell list for cols x rows cells, all walkable.
  void resize(int64_t cols, int64_t rows);

  bool walkable(int64_t col, int64_t row) const {
    return col >= 0 && row >= 0 && col < cols && row < rows && !blocked[col + row * cols];
  }
  // Truncates toward zero, so -39..39 px all fall in column 0.
  std::pair<int64_t, int64_t> cellOf(Vec2 p) const;
  Vec2 center(int64_t col, int64_t row) const {
    return {(static_cast<double>(col) + 0.5) * cell, (static_cast<double>(row) + 0.5) * cell};
  }
  cellPos nearestWalkable(int64_t col, int64_t row) const;
  // Cell centres from the start cell to the goal cell, both included; empty when no way through.
  std::vector<Vec2> findPath(Vec2 from, Vec2 to);

 private:
  double heuristic(int64_t col, int64_t row, int64_t goalCol, int64_t goalRow) const;
};

// Builds the grid of an arena: a cell is blocked when its centre is closer than wall + 26 px to
// the border or within 26 px of an obstacle (obstacleNear(centre, 26)).
navGrid newNavGrid(double width, double height, double wall,
                   const std::function<bool(Vec2, double)>& obstacleNear);

}  // namespace sim
