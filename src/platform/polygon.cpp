#include "platform/polygon.h"

#include "platform/glow.h"

namespace platform {

void FillPoly(const Image& dst, const std::vector<PathPoint>& points, Color c) {
  if (points.size() < 3) return;
  // Reused every call so filling allocates nothing once the lists have grown.
  static thread_local std::vector<Vertex> verts;
  static thread_local std::vector<uint16_t> idx;
  verts.clear();
  idx.clear();
  AppendPolygonFill(points, verts, idx);
  for (Vertex& v : verts) {
    v.SrcX = 1;
    v.SrcY = 1;
    v.R = c.R / 255.0f;
    v.G = c.G / 255.0f;
    v.B = c.B / 255.0f;
    v.A = c.A / 255.0f;
  }
  DrawTrianglesOptions o;
  o.Mode = ColorMode::Straight;
  o.BlendMode = Blend::Normal;
  o.AntiAlias = true;
  dst.DrawTriangles(verts, idx, WhiteSubImage(), o);
}

}  // namespace platform
