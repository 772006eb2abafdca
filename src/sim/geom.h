// The two value types every package measures the arena in, and the heading convention:
// angle 0 points up the screen (negative Y) and positive angles turn clockwise.
#pragma once

#include <cmath>

namespace sim {

struct Vec2 {
  double X = 0;
  double Y = 0;

  Vec2 Add(Vec2 o) const { return {X + o.X, Y + o.Y}; }
  Vec2 Sub(Vec2 o) const { return {X - o.X, Y - o.Y}; }
  Vec2 Scale(double k) const { return {X * k, Y * k}; }
  // hypot avoids overflow of the squares for huge coordinates.
  double Len() const { return std::hypot(X, Y); }
  double LenSq() const { return X * X + Y * Y; }
  double Dot(Vec2 o) const { return X * o.X + Y * o.Y; }

  bool operator==(const Vec2&) const = default;
};

struct Rect {
  double X = 0;
  double Y = 0;
  double W = 0;
  double H = 0;

  Vec2 Center() const { return {X + W * 0.5, Y + H * 0.5}; }
  // All edges inclusive, so degenerate rectangles still contain their edge points.
  bool Contains(Vec2 p) const { return X <= p.X && p.X <= X + W && Y <= p.Y && p.Y <= Y + H; }
  Rect Expand(double m) const { return {X - m, Y - m, W + 2 * m, H + 2 * m}; }
  Vec2 ClosestPoint(Vec2 p) const;
  // Strict: rectangles that only share an edge do not overlap.
  bool Overlaps(const Rect& o) const {
    return X < o.X + o.W && o.X < X + W && Y < o.Y + o.H && o.Y < Y + H;
  }
  bool IntersectsSegment(Vec2 a, Vec2 b) const;

  bool operator==(const Rect&) const = default;
};

// For p inside r: the outward normal of the side nearest to p, and its distance in *dist. Ties
// go to the earlier side in the order left, right, top, bottom.
Vec2 insideNormal(const Rect& r, Vec2 p, double* dist = nullptr);

// Unit direction of a heading: (sin a, -cos a).
inline Vec2 fromAngle(double a) { return {std::sin(a), -std::cos(a)}; }

// Heading that points along (dx, dy).
inline double headingTo(Vec2 d) { return std::atan2(d.X, -d.Y); }

}  // namespace sim
