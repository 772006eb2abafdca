#include "sim/nav.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "base/numconv.h"

namespace sim {

namespace {

// Costs are counted in cells.
constexpr double kDiagonal = 1.4142135623730951;
constexpr double kOctile = 0.41421356237309503;  // sqrt(2) - 1
constexpr double kClearance = 26;
constexpr int64_t kRings = 19;
// The largest arena a map may describe (a 4,096-tile LVL at 40 px): 17.2 million cells. Beyond
// it a corrupt size would allocate gigabytes, so the grid stays empty.
constexpr int64_t kMaxCells = 17'200'000;

struct step {
  int64_t dc, dr;
  double cost;
};
// Neighbour order is part of how ties between equal paths fall.
constexpr step kSteps[8] = {
    {1, 0, 1},          {-1, 0, 1},         {0, 1, 1},          {0, -1, 1},
    {1, 1, kDiagonal},  {1, -1, kDiagonal}, {-1, 1, kDiagonal}, {-1, -1, kDiagonal},
};

}  // namespace

void cellHeap::push(int64_t idx, double f) {
  // Sift with a hole instead of swaps: the same moves, fewer writes.
  items.push_back({idx, f});
  size_t i = items.size() - 1;
  while (i > 0) {
    const size_t parent = (i - 1) / 2;
    if (!(f < items[parent].f)) break;
    items[i] = items[parent];
    i = parent;
  }
  items[i] = {idx, f};
}

std::pair<int64_t, double> cellHeap::pop() {
  const cellNode root = items.front();
  const cellNode x = items.back();
  items.pop_back();
  const size_t n = items.size();
  if (n > 0) {
    size_t i = 0;
    for (;;) {
      const size_t l = 2 * i + 1, r = 2 * i + 2;
      size_t chosen = i;
      double chosenF = x.f;
      if (l < n && items[l].f < chosenF) {
        chosen = l;
        chosenF = items[l].f;
      }
      if (r < n && items[r].f < chosenF) chosen = r;
      if (chosen == i) break;
      items[i] = items[chosen];
      i = chosen;
    }
    items[i] = x;
  }
  return {root.idx, root.f};
}

void navGrid::resize(int64_t c, int64_t r) {
  cols = std::max<int64_t>(c, 0);
  rows = std::max<int64_t>(r, 0);
  if (cols * rows > kMaxCells) cols = rows = 0;
  const size_t n = static_cast<size_t>(cols * rows);
  blocked.assign(n, 0);
  // The search scratch is sized on the first search: most of a large grid's memory, and a
  // world that no bot plans in never needs it.
  gscore.clear();
  came.clear();
  seen.clear();
  gen = 0;
  open.clear();
}

std::pair<int64_t, int64_t> navGrid::cellOf(Vec2 p) const {
  // Saturating to 32 bits keeps the ring search around a wild point free of overflow.
  return {base::SaturateCast<int32_t>(p.X / cell), base::SaturateCast<int32_t>(p.Y / cell)};
}

cellPos navGrid::nearestWalkable(int64_t col, int64_t row) const {
  if (walkable(col, row)) return {col, row, true};
  for (int64_t k = 1; k <= kRings; k++) {
    // Ring k row by row from its top edge, each row left to right; rows and columns outside
    // the grid are skipped without changing which cell comes first.
    for (int64_t dy = std::max(-k, -row); dy <= k && row + dy < rows; dy++) {
      const int64_t r = row + dy;
      if (dy == -k || dy == k) {
        for (int64_t dx = std::max(-k, -col); dx <= k && col + dx < cols; dx++)
          if (!blocked[col + dx + r * cols]) return {col + dx, r, true};
      } else {
        if (walkable(col - k, r)) return {col - k, r, true};
        if (walkable(col + k, r)) return {col + k, r, true};
      }
    }
  }
  return {col, row, false};
}

double navGrid::heuristic(int64_t col, int64_t row, int64_t goalCol, int64_t goalRow) const {
  const double dx = static_cast<double>(std::abs(col - goalCol));
  const double dy = static_cast<double>(std::abs(row - goalRow));
  return std::max(dx, dy) + kOctile * std::min(dx, dy);
}

std::vector<Vec2> navGrid::findPath(Vec2 from, Vec2 to) {
  std::vector<Vec2> path;
  auto [fc, fr] = cellOf(from);
  auto [tc, tr] = cellOf(to);
  const cellPos start = nearestWalkable(fc, fr);
  const cellPos goal = nearestWalkable(tc, tr);
  if (!start.found || !goal.found) return path;
  if (start.col == goal.col && start.row == goal.row) {
    path.push_back(center(start.col, start.row));
    return path;
  }
  const int64_t startIdx = start.col + start.row * cols;
  const int64_t goalIdx = goal.col + goal.row * cols;
  if (gscore.size() != blocked.size()) {
    gscore.assign(blocked.size(), 0);
    came.assign(blocked.size(), 0);
    seen.assign(blocked.size(), 0);
    gen = 0;
  }
  if (gen == std::numeric_limits<int32_t>::max()) {
    std::fill(seen.begin(), seen.end(), 0);
    gen = 0;
  }
  gen++;
  gscore[startIdx] = 0;
  came[startIdx] = -1;
  seen[startIdx] = gen;
  open.clear();
  open.push(startIdx, heuristic(start.col, start.row, goal.col, goal.row));

  int64_t expanded = 0;
  while (open.Len() > 0) {
    auto [cur, f] = open.pop();
    if (cur == goalIdx) break;
    const int64_t col = cur % cols, row = cur / cols;
    // A cheaper route reached this cell after the entry was pushed.
    if (f - (gscore[cur] + heuristic(col, row, goal.col, goal.row)) > 1e-9) continue;
    if (++expanded > cols * rows) break;
    for (const step& s : kSteps) {
      const int64_t nc = col + s.dc, nr = row + s.dr;
      if (!walkable(nc, nr)) continue;
      // No corner cutting: a diagonal step needs both side cells open.
      if (s.dc != 0 && s.dr != 0 && (!walkable(col + s.dc, row) || !walkable(col, row + s.dr))) continue;
      const int64_t ni = nc + nr * cols;
      const double tentative = gscore[cur] + s.cost;
      const double old = seen[ni] == gen ? gscore[ni] : std::numeric_limits<double>::infinity();
      if (tentative < old) {
        gscore[ni] = tentative;
        came[ni] = static_cast<int32_t>(cur);
        seen[ni] = gen;
        open.push(ni, tentative + heuristic(nc, nr, goal.col, goal.row));
      }
    }
  }
  if (seen[goalIdx] != gen) return path;
  for (int64_t i = goalIdx; i != -1; i = came[i]) path.push_back(center(i % cols, i / cols));
  std::reverse(path.begin(), path.end());
  return path;
}

navGrid newNavGrid(double width, double height, double wall,
                   const std::function<bool(Vec2, double)>& obstacleNear) {
  navGrid g;
  g.cell = 40;
  g.resize(int64_t{base::SaturateCast<int32_t>(width / g.cell)} + 1,
           int64_t{base::SaturateCast<int32_t>(height / g.cell)} + 1);
  const double c = wall + kClearance;
  for (int64_t row = 0; row < g.rows; row++) {
    for (int64_t col = 0; col < g.cols; col++) {
      const Vec2 p = g.center(col, row);
      bool b = p.X < c || p.Y < c || p.X > width - c || p.Y > height - c;
      if (!b) b = obstacleNear(p, kClearance);
      g.blocked[col + row * g.cols] = b ? 1 : 0;
    }
  }
  return g;
}

}  // namespace sim
