#include "sim/nav.h"

#include <algorithm>
#include <bit>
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

}  // namespace

void cellHeap::push(int64_t i, double cost) {
  // A descent at position p reads the slots up to 4p + 3, real entries or empty ones.
  if (key.size() < 4 * n + 8) key.resize(6 * n + 12, kEmpty);
  if (idx.size() < n + 2) idx.resize(n + n / 2 + 4);
  const int64_t v = std::bit_cast<int64_t>(cost);
  int64_t* K = key.data();
  int32_t* I = idx.data();
  // Up while strictly below the parent, moving a hole instead of swapping: the same moves, fewer
  // writes. The root's parent is slot 0, below every key.
  size_t p = ++n;
  for (;;) {
    const size_t parent = p >> 1;
    const int64_t kp = K[parent];
    if (!(v < kp)) break;
    K[p] = kp;
    I[p] = I[parent];
    p = parent;
  }
  K[p] = v;
  I[p] = static_cast<int32_t>(i);
}

std::pair<int64_t, double> cellHeap::pop() {
  int64_t* K = key.data();
  int32_t* I = idx.data();
  const std::pair<int64_t, double> root{I[1], std::bit_cast<double>(K[1])};
  const int64_t x = K[n];
  const int32_t xi = I[n];
  K[n--] = kEmpty;
  if (n == 0) return root;
  // Down from the root. The rule: take the left child when its f is below the entry's, then the
  // right one instead when its f is below that choice, and stop when neither was taken. That is
  // taking the smaller child, the left on a tie, while its f is below the entry's. Empty slots
  // hold infinity, so they are never taken. Two levels a round: the grandchildren are read
  // together with the children, so the second choice waits for no load.
  size_t p = 1;
  for (;;) {
    const int64_t* g = K + 4 * p;
    const int64_t g0 = g[0], g1 = g[1], g2 = g[2], g3 = g[3];
    const int64_t c0 = K[2 * p], c1 = K[2 * p + 1];
    const bool right = c1 < c0;
    const size_t c = 2 * p + (right ? 1 : 0);
    const int64_t ck = right ? c1 : c0;
    if (!(ck < x)) break;
    K[p] = ck;
    I[p] = I[c];
    p = c;
    const int64_t d0 = right ? g2 : g0, d1 = right ? g3 : g1;
    const bool right2 = d1 < d0;
    const size_t d = 2 * c + (right2 ? 1 : 0);
    const int64_t dk = right2 ? d1 : d0;
    if (!(dk < x)) break;
    K[p] = dk;
    I[p] = I[d];
    p = d;
  }
  K[p] = x;
  I[p] = xi;
  return root;
}

void cellHeap::clear() {
  std::fill(key.begin() + 1, key.begin() + static_cast<std::ptrdiff_t>(n) + 1, kEmpty);
  n = 0;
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
  if (seen.size() != blocked.size() || gen == std::numeric_limits<int32_t>::max()) {
    gscore.assign(blocked.size(), 0);
    came.assign(blocked.size(), 0);
    seen.assign(blocked.size(), 0);
    gen = 0;
  }
  gen++;
  gscore[startIdx] = 0;
  came[startIdx] = -1;
  seen[startIdx] = gen;
  open.clear();
  open.push(startIdx, heuristic(start.col, start.row, goal.col, goal.row));

  // Cell indices fit 32 bits (see kMaxCells), and so do their divisions.
  const int32_t C = static_cast<int32_t>(cols), R = static_cast<int32_t>(rows);
  const uint8_t* blk = blocked.data();
  double* gs = gscore.data();
  int32_t* cm = came.data();
  int32_t* sn = seen.data();
  const int32_t stamp = gen;
  const int64_t gc = goal.col, gr = goal.row;
  int64_t expanded = 0;
  while (open.Len() > 0) {
    auto [top, f] = open.pop();
    if (top == goalIdx) break;
    const int32_t cur = static_cast<int32_t>(top);
    const int32_t col = cur % C, row = cur / C;
    const double g = gs[cur];
    // A cheaper route reached this cell after the entry was pushed.
    if (f - (g + heuristic(col, row, gc, gr)) > 1e-9) continue;
    if (++expanded > cols * rows) break;
    // Improved neighbours are pushed after all eight are tried, in the order they were tried.
    int32_t pushIdx[8];
    double pushF[8];
    int pushes = 0;
    auto relax = [&](int32_t ni, int32_t nc, int32_t nr, double cost) {
      const double tentative = g + cost;
      const double before = sn[ni] == stamp ? gs[ni] : std::numeric_limits<double>::infinity();
      if (tentative < before) {
        gs[ni] = tentative;
        cm[ni] = cur;
        sn[ni] = stamp;
        pushIdx[pushes] = ni;
        pushF[pushes] = tentative + heuristic(nc, nr, gc, gr);
        pushes++;
      }
    };
    // The side neighbours, then the diagonals; a diagonal step needs both side cells it passes
    // open (no corner cutting), which also keeps it inside the grid. This order is part of how
    // ties between equal paths fall.
    const bool e = col + 1 < C && blk[cur + 1] == 0;
    const bool w = col > 0 && blk[cur - 1] == 0;
    const bool s = row + 1 < R && blk[cur + C] == 0;
    const bool n = row > 0 && blk[cur - C] == 0;
    if (e) relax(cur + 1, col + 1, row, 1);
    if (w) relax(cur - 1, col - 1, row, 1);
    if (s) relax(cur + C, col, row + 1, 1);
    if (n) relax(cur - C, col, row - 1, 1);
    if (e && s && blk[cur + C + 1] == 0) relax(cur + C + 1, col + 1, row + 1, kDiagonal);
    if (e && n && blk[cur - C + 1] == 0) relax(cur - C + 1, col + 1, row - 1, kDiagonal);
    if (w && s && blk[cur + C - 1] == 0) relax(cur + C - 1, col - 1, row + 1, kDiagonal);
    if (w && n && blk[cur - C - 1] == 0) relax(cur - C - 1, col - 1, row - 1, kDiagonal);
    for (int k = 0; k < pushes; k++) open.push(pushIdx[k], pushF[k]);
  }
  if (sn[goalIdx] != gen) return path;
  // Counted first, so the path is allocated once and filled from its end.
  size_t len = 0;
  for (int32_t i = static_cast<int32_t>(goalIdx); i != -1; i = cm[i]) len++;
  path.resize(len);
  for (int32_t i = static_cast<int32_t>(goalIdx); i != -1; i = cm[i]) path[--len] = center(i % C, i / C);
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
