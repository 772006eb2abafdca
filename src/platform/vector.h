// Vector shapes drawn onto an image. Colours count as premultiplied: the result is
// colour x coverage + destination x (1 - alpha x coverage), so a colour whose R, G or B exceeds its
// A brightens additively. Each call takes whether to anti-alias its edges.
#pragma once

#include <vector>

#include "platform/image.h"

namespace platform {

void FillRect(const Image& dst, float x, float y, float w, float h, Color c, bool aa);
// The outline of the rectangle, centred on its edges, width pixels wide.
void StrokeRect(const Image& dst, float x, float y, float w, float h, float width, Color c, bool aa);
void FillCircle(const Image& dst, float cx, float cy, float r, Color c, bool aa);
void StrokeCircle(const Image& dst, float cx, float cy, float r, float width, Color c, bool aa);
// A line with butt ends.
void StrokeLine(const Image& dst, float x0, float y0, float x1, float y1, float width, Color c, bool aa);

struct PathPoint {
  float X = 0, Y = 0;
};

// Closed outlines: one list of points per sub-path.
struct PathData {
  std::vector<std::vector<PathPoint>> Subpaths;
};

// A path of straight segments: MoveTo starts a sub-path, LineTo extends it, Close ends it
// (every sub-path counts as closed when filled).
class Path {
 public:
  void MoveTo(float x, float y);
  void LineTo(float x, float y);
  void Close();
  void Reset() { data_.Subpaths.clear(); }
  const PathData& Data() const { return data_; }

  // Appends fill triangles of every sub-path to vertices and indices (source point (0, 0),
  // colour (1, 1, 1, 1)); callers set the source point and colours. Nothing is appended when
  // the indices would pass 16 bits.
  void AppendFillTriangles(std::vector<Vertex>& vertices, std::vector<uint16_t>& indices) const;

 private:
  PathData data_;
};

// The same for one closed outline.
void AppendPolygonFill(const std::vector<PathPoint>& outline, std::vector<Vertex>& vertices,
                       std::vector<uint16_t>& indices);

// Fills the path's sub-paths (each a simple polygon; overlaps between sub-paths add up).
void FillPath(const Image& dst, const Path& path, Color c, bool aa);

}  // namespace platform
