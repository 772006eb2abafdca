/*
 * Turns outlines into indexed triangles that are appended to a Mesh, then softens their outer
 * edges. AppendPolygon cleans the outline, makes its winding uniform and emits either a fan or
 * clipped ears; AppendRing joins two loops, such as a pair from CirclePoints. AddFringe works
 * afterwards on a finished range: it moves that range's edge vertices inwards and appends a
 * transparent rim. A caller therefore notes the vertex and index counts before adding a shape and
 * passes them to AddFringe once the shape is complete.
 */
#include "platform/tessellate.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace platform {

namespace {

// Twice the signed area of triangle o, a, b: positive when it turns counter-clockwise in y-up
// terms, zero when the points are in line. Coordinates are widened to double before subtracting,
// so float rounding does not decide the sign.
double Cross(const PathPoint& o, const PathPoint& a, const PathPoint& b) {
  return (static_cast<double>(a.X) - o.X) * (static_cast<double>(b.Y) - o.Y) -
         (static_cast<double>(a.Y) - o.Y) * (static_cast<double>(b.X) - o.X);
}

// Drops repeated and collinear points, which would leave zero-area triangles behind.
void Simplify(const std::vector<PathPoint>& in, std::vector<PathPoint>& p) {
  // A single non-finite coordinate empties the result, which the caller treats as nothing to fill.
  p.clear();
  for (const PathPoint& q : in) {
    if (!std::isfinite(q.X) || !std::isfinite(q.Y)) {
      p.clear();
      return;
    }
    if (p.empty() || p.back().X != q.X || p.back().Y != q.Y) p.push_back(q);
  }
  while (p.size() > 1 && p.front().X == p.back().X && p.front().Y == p.back().Y) p.pop_back();
  // Removing a point gives its neighbours a new corner, and the erase also makes this pass skip
  // the point that slides into slot i, so passes repeat until one removes nothing. An outline
  // lying wholly on a line ends with two points.
  bool changed = true;
  while (changed && p.size() >= 3) {
    changed = false;
    for (size_t i = 0; i < p.size() && p.size() >= 3; i++) {
      const PathPoint& a = p[(i + p.size() - 1) % p.size()];
      const PathPoint& b = p[(i + 1) % p.size()];
      if (std::fabs(Cross(a, p[i], b)) < 1e-9) {
        p.erase(p.begin() + static_cast<std::ptrdiff_t>(i));
        changed = true;
      }
    }
  }
}

// Expects a, b, c counter-clockwise. Points on the boundary count as inside, so a vertex that
// merely touches a candidate ear blocks it.
bool InTriangle(const PathPoint& p, const PathPoint& a, const PathPoint& b, const PathPoint& c) {
  double d1 = Cross(a, b, p), d2 = Cross(b, c, p), d3 = Cross(c, a, p);
  return d1 >= 0 && d2 >= 0 && d3 >= 0;
}

}  // namespace

void AppendPolygon(Mesh& m, const std::vector<PathPoint>& pts, const Vertex& tmpl) {
  // Scratch kept between calls, so filling allocates nothing once it has grown (frame thread only).
  static thread_local std::vector<PathPoint> p;
  static thread_local std::vector<uint32_t> left;
  Simplify(pts, p);
  if (p.size() < 3) return;
  double area = 0;
  // The shoelace sum taken from the origin gives twice the signed area; only its sign is used.
  for (size_t i = 0; i < p.size(); i++) area += Cross(PathPoint{}, p[i], p[(i + 1) % p.size()]);
  if (area < 0) std::reverse(p.begin(), p.end());  // counter-clockwise in y-up terms from here on
  // Taken before the vertices go in, so point i of p is mesh vertex base + i.
  uint32_t base = static_cast<uint32_t>(m.Vertices.size());
  for (const PathPoint& q : p) {
    Vertex v = tmpl;
    v.DstX = q.X;
    v.DstY = q.Y;
    m.Vertices.push_back(v);
  }
  // Convex outlines (most fills) are a fan; others are clipped ear by ear.
  bool convex = true;
  for (size_t i = 0; i < p.size() && convex; i++) {
    convex = Cross(p[i], p[(i + 1) % p.size()], p[(i + 2) % p.size()]) > 0;
  }
  if (convex) {
    // Four points give (0, 1, 2) and (0, 2, 3).
    for (uint32_t i = 1; i + 1 < p.size(); i++) m.Indices.insert(m.Indices.end(), {base, base + i, base + i + 1});
    return;
  }
  // Holds the indices into p of the corners not yet clipped, in outline order.
  left.resize(p.size());
  std::iota(left.begin(), left.end(), 0u);
  size_t guard = 0;
  while (left.size() > 3 && guard++ < p.size() * p.size()) {
    bool clipped = false;
    // For the L (0,0) (10,0) (10,4) (4,4) (4,10) (0,10), corner 0 is refused because (4,4) lies in
    // its triangle, so corner 1 goes first as (0, 1, 2).
    for (size_t i = 0; i < left.size(); i++) {
      uint32_t ia = left[(i + left.size() - 1) % left.size()], ib = left[i], ic = left[(i + 1) % left.size()];
      if (Cross(p[ia], p[ib], p[ic]) <= 0) continue;  // reflex corner
      bool ear = true;
      for (uint32_t j : left) {
        // The ear's own corners are left out by index, since InTriangle would count them as
        // inside.
        if (j != ia && j != ib && j != ic && InTriangle(p[j], p[ia], p[ib], p[ic])) {
          ear = false;
          break;
        }
      }
      if (!ear) continue;
      m.Indices.insert(m.Indices.end(), {base + ia, base + ib, base + ic});
      // Cutting corner ib makes ia and ic neighbours; the scan then restarts because both may now
      // have become ears.
      left.erase(left.begin() + static_cast<std::ptrdiff_t>(i));
      clipped = true;
      break;
    }
    if (!clipped) break;  // self-intersecting outline: fan what is left
  }
  // After normal clipping three corners remain and this adds the last triangle.
  for (size_t i = 1; i + 1 < left.size(); i++) {
    m.Indices.insert(m.Indices.end(), {base + left[0], base + left[i], base + left[i + 1]});
  }
}

void AppendRing(Mesh& m, const std::vector<PathPoint>& outer, const std::vector<PathPoint>& inner,
                const Vertex& tmpl) {
  size_t n = outer.size();
  // Loops of unequal length have no matching points to join, so nothing is added.
  if (n < 3 || inner.size() != n) return;
  uint32_t base = static_cast<uint32_t>(m.Vertices.size());
  for (size_t i = 0; i < n; i++) {
    Vertex a = tmpl, b = tmpl;
    a.DstX = outer[i].X;
    a.DstY = outer[i].Y;
    b.DstX = inner[i].X;
    b.DstY = inner[i].Y;
    m.Vertices.push_back(a);
    m.Vertices.push_back(b);
  }
  for (uint32_t i = 0; i < n; i++) {
    uint32_t j = (i + 1) % static_cast<uint32_t>(n);
    // Outer and inner points alternate, so pair i sits at base + 2i and base + 2i + 1. The last
    // pair joins back to pair 0 to close the band.
    uint32_t o0 = base + 2 * i, i0 = o0 + 1, o1 = base + 2 * j, i1 = o1 + 1;
    m.Indices.insert(m.Indices.end(), {o0, o1, i1, o0, i1, i0});
  }
}

void CirclePoints(float cx, float cy, float r, std::vector<PathPoint>& out) {
  out.clear();
  // Written as !(r > 0) so that NaN is turned away too.
  if (!(r > 0) || !std::isfinite(r)) return;
  // Sagitta r (1 - cos(pi / n)) <= 0.1 px.
  double c = 1.0 - 0.1 / std::max(static_cast<double>(r), 0.2);
  int n = c <= -1 ? 8 : static_cast<int>(std::ceil(M_PI / std::acos(std::max(-1.0, c))));
  // At least 8 keeps tiny circles round; at most 720 bounds the vertex count of huge ones.
  n = std::clamp(n, 8, 720);
  for (int i = 0; i < n; i++) {
    double a = 2 * M_PI * i / n;
    out.push_back({static_cast<float>(cx + r * std::cos(a)), static_cast<float>(cy + r * std::sin(a))});
  }
}

namespace {

// One side of one triangle. When a and b are swapped into order, ia and ib are swapped with them,
// so ia always lies at the position of a.
struct Edge {
  uint32_t a, b;    // canonical, a < b
  uint32_t ia, ib;  // the owning triangle's own vertices (local)
  uint32_t c;       // its third vertex
};

// Working lists of the fringe, kept between calls so anti-aliasing allocates nothing once they
// have grown (frame thread only).
struct FringeScratch {
  std::vector<uint32_t> order, canon, outer_of;
  std::vector<Edge> edges, outer;
  // Indexed by canonical vertex: the sum of edge normals, the first normal seen, and the final
  // offset for one pixel of movement.
  std::vector<float> nx, ny, fx, fy, ox, oy;
  std::vector<uint8_t> on;
};

}  // namespace

// The triangles from i0 on must use only vertices from v0 on, because indices are made local by
// subtracting v0.
void AddFringe(Mesh& m, size_t v0, size_t i0) {
  size_t nv = m.Vertices.size() - v0;
  if (nv < 3) return;
  static thread_local FringeScratch sc;
  auto& order = sc.order;
  auto& canon = sc.canon;
  auto& edges = sc.edges;
  auto& outer = sc.outer;
  auto &nx = sc.nx, &ny = sc.ny, &fx = sc.fx, &fy = sc.fy, &ox = sc.ox, &oy = sc.oy;
  auto& on = sc.on;
  auto& outer_of = sc.outer_of;
  auto pos = [&](uint32_t local) -> const Vertex& { return m.Vertices[v0 + local]; };
  // Vertices at one position count as one, so separately indexed corners still join.
  order.resize(nv);
  std::iota(order.begin(), order.end(), 0u);
  // Equal positions end up adjacent, lowest index first, and that index becomes the canonical one
  // for the group. Positions must match exactly; there is no tolerance.
  std::sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
    const Vertex &p = pos(a), &q = pos(b);
    return p.DstX != q.DstX ? p.DstX < q.DstX : (p.DstY != q.DstY ? p.DstY < q.DstY : a < b);
  });
  canon.resize(nv);
  for (size_t k = 0; k < nv; k++) {
    uint32_t v = order[k];
    if (k > 0 && pos(order[k - 1]).DstX == pos(v).DstX && pos(order[k - 1]).DstY == pos(v).DstY) {
      canon[v] = canon[order[k - 1]];
    } else {
      canon[v] = v;
    }
  }
  edges.clear();
  double area = 0;
  for (size_t t = i0; t + 2 < m.Indices.size(); t += 3) {
    uint32_t l[3] = {static_cast<uint32_t>(m.Indices[t] - v0), static_cast<uint32_t>(m.Indices[t + 1] - v0),
                     static_cast<uint32_t>(m.Indices[t + 2] - v0)};
    PathPoint p[3];
    for (int k = 0; k < 3; k++) p[k] = {pos(l[k]).DstX, pos(l[k]).DstY};
    double cr = Cross(p[0], p[1], p[2]);
    // A triangle without area would add edges that hide or fake an outer edge, and might have an
    // edge of zero length to divide by below.
    if (std::fabs(cr) < 1e-9) continue;
    area += std::fabs(cr) / 2;
    for (int k = 0; k < 3; k++) {
      uint32_t ia = l[k], ib = l[(k + 1) % 3];
      uint32_t a = canon[ia], b = canon[ib];
      // Neighbouring triangles may run along a shared edge in opposite directions; ordering the
      // ends makes both copies equal.
      if (a > b) {
        std::swap(a, b);
        std::swap(ia, ib);
      }
      edges.push_back({a, b, ia, ib, l[(k + 2) % 3]});
    }
  }
  std::sort(edges.begin(), edges.end(),
            [](const Edge& x, const Edge& y) { return x.a != y.a ? x.a < y.a : x.b < y.b; });
  outer.clear();
  for (size_t k = 0; k < edges.size();) {
    size_t e = k;
    while (e < edges.size() && edges[e].a == edges[k].a && edges[e].b == edges[k].b) e++;
    // A run of one belongs to a single triangle. A square cut in two has six edges: the diagonal
    // appears twice, leaving four outer ones.
    if (e - k == 1) outer.push_back(edges[k]);
    k = e;
  }
  if (outer.empty()) return;
  // Per-vertex normals from the outer edges that meet there, mitred.
  for (auto* v : {&nx, &ny, &fx, &fy, &ox, &oy}) v->assign(nv, 0);
  on.assign(nv, 0);
  double perimeter = 0;
  for (const Edge& e : outer) {
    const Vertex &p = pos(e.a), &q = pos(e.b), &c = pos(e.c);
    double dx = q.DstX - p.DstX, dy = q.DstY - p.DstY, len = std::hypot(dx, dy);
    perimeter += len;
    double ex = dy / len, ey = -dx / len;
    // Flips the normal if it points towards the triangle's third vertex, so it faces outwards
    // whatever the winding.
    if (ex * (c.DstX - p.DstX) + ey * (c.DstY - p.DstY) > 0) {
      ex = -ex;
      ey = -ey;
    }
    for (uint32_t v : {e.a, e.b}) {
      nx[v] += static_cast<float>(ex);
      ny[v] += static_cast<float>(ey);
      if (!on[v]) {
        fx[v] = static_cast<float>(ex);
        fy[v] = static_cast<float>(ey);
      }
      on[v] = 1;
    }
  }
  // Half inside, half outside; shapes thinner than a pixel keep more of the ramp outside.
  float in = static_cast<float>(std::clamp(area / perimeter, 0.0, 0.5));
  float out = 1.0f - in;
  for (uint32_t v = 0; v < nv; v++) {
    if (!on[v]) continue;
    float len = std::hypot(nx[v], ny[v]);
    // Opposite normals cancel and leave no direction, so the first one stands in.
    if (len < 1e-6f) {
      ox[v] = fx[v];
      oy[v] = fy[v];
      continue;
    }
    float ux = nx[v] / len, uy = ny[v] / len;
    // At a square corner the dot product is 0.707, so s is 1.414 and the offset is one pixel along
    // both axes. The floor of 0.35 keeps s below 2.9.
    float s = 1.0f / std::max(ux * fx[v] + uy * fy[v], 0.35f);  // mitre, limited at sharp corners
    ox[v] = ux * s;
    oy[v] = uy * s;
  }
  outer_of.assign(nv, UINT32_MAX);
  // Must run after the inward move below, since it copies the moved vertex and steps a full pixel
  // out from it. Rim vertices are shared per local vertex, not per position, so duplicated corners
  // keep their own source points.
  auto outer_vertex = [&](uint32_t local) {
    if (outer_of[local] == UINT32_MAX) {
      Vertex v = m.Vertices[v0 + local];
      uint32_t c = canon[local];
      v.DstX += ox[c] * (out + in);  // from the moved-in edge point
      v.DstY += oy[c] * (out + in);
      v.R = v.G = v.B = v.A = 0;
      outer_of[local] = static_cast<uint32_t>(m.Vertices.size());
      m.Vertices.push_back(v);
    }
    return outer_of[local];
  };
  // Moves every duplicate at a position by the same offset, so no gap opens between triangles.
  for (uint32_t v = 0; v < nv; v++) {
    uint32_t c = canon[v];
    if (!on[c]) continue;
    m.Vertices[v0 + v].DstX -= ox[c] * in;
    m.Vertices[v0 + v].DstY -= oy[c] * in;
  }
  for (const Edge& e : outer) {
    uint32_t a = static_cast<uint32_t>(v0) + e.ia, b = static_cast<uint32_t>(v0) + e.ib;
    uint32_t oa = outer_vertex(e.ia), ob = outer_vertex(e.ib);
    m.Indices.insert(m.Indices.end(), {a, b, ob, a, ob, oa});
  }
}

}  // namespace platform
