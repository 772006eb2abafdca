/*
 * Answers the rectangle questions that need more than one expression: nearest point, segment
 * crossing and the shortest way out of a box.
 */
#include "sim/geom.h"

#include <algorithm>

namespace sim {

Vec2 Rect::ClosestPoint(Vec2 p) const {
  // Not std::clamp: a rectangle of negative size must not trip its precondition.
  return {std::min(std::max(p.X, X), X + W), std::min(std::max(p.Y, Y), Y + H)};
}

bool Rect::IntersectsSegment(Vec2 a, Vec2 b) const {
  if (Contains(a) || Contains(b)) return true;
  const double dx = b.X - a.X;
  const double dy = b.Y - a.Y;
  // Parametric clipping against the slabs: left, right, top, bottom.
  const double p[4] = {-dx, dx, -dy, dy};
  const double q[4] = {a.X - X, X + W - a.X, a.Y - Y, Y + H - a.Y};
  double t0 = 0, t1 = 1;
  for (int i = 0; i < 4; i++) {
    // The segment runs parallel to this side, where dividing by zero must be avoided; it misses if
    // it lies outside and otherwise sets no bound.
    if (p[i] == 0) {
      if (q[i] < 0) return false;
      continue;
    }
    const double r = q[i] / p[i];
    if (p[i] < 0) {
      if (r > t1) return false;
      t0 = std::max(t0, r);
    } else {
      if (r < t0) return false;
      t1 = std::min(t1, r);
    }
  }
  return t0 <= t1;
}

Vec2 insideNormal(const Rect& r, Vec2 p, double* dist) {
  const double left = p.X - r.X, right = r.X + r.W - p.X;
  const double top = p.Y - r.Y, bottom = r.Y + r.H - p.Y;
  double m = left;
  Vec2 n{-1, 0};
  // In a 10 x 10 box at the origin, (8, 5) is 2 from the right side, so the result is {1, 0} with
  // distance 2.
  if (left > right) m = right, n = {1, 0};
  if (m > top) m = top, n = {0, -1};
  if (m > bottom) m = bottom, n = {0, 1};
  if (dist) *dist = m;
  return n;
}

}  // namespace sim
