/*
 * Passes shape drawing to the current renderer and turns paths into triangles for callers that
 * draw them themselves. Path only gathers points into sub-paths; AppendFillTriangles sends each
 * one through AppendPolygonFill, which tessellates into a scratch mesh and copies the result out
 * with 16-bit indices.
 */
#include "platform/vector.h"

#include "platform/renderer.h"
#include "platform/tessellate.h"

namespace platform {

// Like the other drawing calls here, does nothing without a current renderer or a valid
// destination.
void FillRect(const Image& dst, float x, float y, float w, float h, Color c, bool aa) {
  if (Renderer* r = CurrentRenderer(); r && dst.Valid()) r->FillRect(dst, x, y, w, h, c, aa);
}
void StrokeRect(const Image& dst, float x, float y, float w, float h, float width, Color c, bool aa) {
  if (Renderer* r = CurrentRenderer(); r && dst.Valid()) r->StrokeRect(dst, x, y, w, h, width, c, aa);
}
void FillCircle(const Image& dst, float cx, float cy, float radius, Color c, bool aa) {
  if (Renderer* r = CurrentRenderer(); r && dst.Valid()) r->FillCircle(dst, cx, cy, radius, c, aa);
}
void StrokeCircle(const Image& dst, float cx, float cy, float radius, float width, Color c, bool aa) {
  if (Renderer* r = CurrentRenderer(); r && dst.Valid()) r->StrokeCircle(dst, cx, cy, radius, width, c, aa);
}
void StrokeLine(const Image& dst, float x0, float y0, float x1, float y1, float width, Color c, bool aa) {
  if (Renderer* r = CurrentRenderer(); r && dst.Valid()) r->StrokeLine(dst, x0, y0, x1, y1, width, c, aa);
}
void FillPath(const Image& dst, const Path& path, Color c, bool aa) {
  if (Renderer* r = CurrentRenderer(); r && dst.Valid()) r->FillPath(dst, path.Data(), c, aa);
}

void Path::MoveTo(float x, float y) { data_.Subpaths.push_back({{x, y}}); }

void Path::LineTo(float x, float y) {
  // A LineTo with no sub-path open makes its own point the start.
  if (data_.Subpaths.empty()) data_.Subpaths.emplace_back();
  data_.Subpaths.back().push_back({x, y});
}

void Path::Close() {
  // The next LineTo starts afresh from a new sub-path at the closing point.
  if (!data_.Subpaths.empty() && !data_.Subpaths.back().empty()) {
    PathPoint first = data_.Subpaths.back().front();
    // If no LineTo follows, this one-point sub-path stays behind; it fills nothing, as
    // AppendPolygon needs three points.
    data_.Subpaths.push_back({first});
  }
}

void Path::AppendFillTriangles(std::vector<Vertex>& vertices, std::vector<uint16_t>& indices) const {
  // The 16-bit limit is tested per sub-path, so one that does not fit is left out while others
  // still go in.
  for (const auto& sp : data_.Subpaths) AppendPolygonFill(sp, vertices, indices);
}

void AppendPolygonFill(const std::vector<PathPoint>& outline, std::vector<Vertex>& vertices,
                       std::vector<uint16_t>& indices) {
  // Scratch kept between calls: filling allocates nothing once it has grown (frame thread only).
  static thread_local Mesh m;
  m.Clear();
  AppendPolygon(m, outline, Vertex{});
  // Tested before anything is copied, so vertices and indices stay in step. With 65535 vertices
  // the highest index is 65534.
  if (vertices.size() + m.Vertices.size() > 65535) return;
  uint32_t base = static_cast<uint32_t>(vertices.size());
  vertices.insert(vertices.end(), m.Vertices.begin(), m.Vertices.end());
  // Scratch indices start at 0, so they are shifted past the vertices already there: with 4
  // present, (0, 1, 2) becomes (4, 5, 6).
  for (uint32_t i : m.Indices) indices.push_back(static_cast<uint16_t>(base + i));
}

}  // namespace platform
