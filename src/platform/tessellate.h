// Turning vector shapes into triangles, and the fringe that anti-aliases a mesh's outer edges.
// Pure CPU work: the OpenGL renderer feeds the results to the GPU.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/image.h"
#include "platform/vector.h"

namespace platform {

// Triangles of vertices whose colours are premultiplied and final.
struct Mesh {
  std::vector<Vertex> Vertices;
  std::vector<uint32_t> Indices;
  void Clear() {
    Vertices.clear();
    Indices.clear();
  }
};

// Appends triangles filling the simple polygon pts (either winding) with vertices of the given
// template (its source point and colour); ear clipping, so concave outlines fill correctly.
void AppendPolygon(Mesh& m, const std::vector<PathPoint>& pts, const Vertex& tmpl);
// The band between two closed loops of equal length (outer[i] faces inner[i]).
void AppendRing(Mesh& m, const std::vector<PathPoint>& outer, const std::vector<PathPoint>& inner,
                const Vertex& tmpl);
// The outline of a circle of radius r, with enough segments that the error stays under a tenth
// of a pixel.
void CirclePoints(float cx, float cy, float r, std::vector<PathPoint>& out);

// Anti-aliases the triangles from index first_index on (using vertices from first_vertex on):
// every outer edge (an edge of one triangle only, found by position so duplicated corners still
// join) gets a one-pixel ramp, half inside and half outside the edge, from full coverage to none.
// Outer vertices copy their edge's vertex with all colour channels at 0.
void AddFringe(Mesh& m, size_t first_vertex, size_t first_index);

}  // namespace platform
