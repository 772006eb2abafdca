#include "platform/tessellate.h"

#include <gtest/gtest.h>

#include <cmath>

namespace platform {
namespace {

double TriangleArea(const Mesh& m) {
  double a = 0;
  for (size_t t = 0; t + 2 < m.Indices.size(); t += 3) {
    const Vertex &p = m.Vertices[m.Indices[t]], &q = m.Vertices[m.Indices[t + 1]], &r = m.Vertices[m.Indices[t + 2]];
    a += std::fabs((q.DstX - p.DstX) * (r.DstY - p.DstY) - (q.DstY - p.DstY) * (r.DstX - p.DstX)) / 2;
  }
  return a;
}

TEST(Tessellate, PolygonsFillExactlyTheirAreaInEitherWinding) {
  struct Case {
    const char* name;
    std::vector<PathPoint> pts;
    double area;
  };
  std::vector<Case> cases = {
      {"square", {{0, 0}, {10, 0}, {10, 10}, {0, 10}}, 100},
      {"L, concave", {{0, 0}, {10, 0}, {10, 4}, {4, 4}, {4, 10}, {0, 10}}, 64},
      {"repeated and collinear points", {{0, 0}, {5, 0}, {5, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}}, 100},
      {"arrow, concave", {{0, 0}, {10, 5}, {0, 10}, {3, 5}}, 35},
  };
  for (const Case& c : cases) {
    for (bool reversed : {false, true}) {
      std::vector<PathPoint> pts = c.pts;
      if (reversed) std::reverse(pts.begin(), pts.end());
      Mesh m;
      AppendPolygon(m, pts, Vertex{});
      EXPECT_NEAR(TriangleArea(m), c.area, 1e-6) << c.name << (reversed ? " reversed" : "");
    }
  }
  // Degenerate or non-finite outlines give no triangles.
  for (std::vector<PathPoint> bad : std::vector<std::vector<PathPoint>>{
           {{0, 0}, {1, 1}}, {{0, 0}, {5, 5}, {10, 10}}, {{0, 0}, {NAN, 1}, {5, 5}}}) {
    Mesh m;
    AppendPolygon(m, bad, Vertex{});
    EXPECT_TRUE(m.Indices.empty());
  }
}

TEST(Tessellate, FringeRampsOnlyTheOuterEdges) {
  // Two triangles with their own copies of the shared corners: the diagonal is inside.
  Mesh m;
  Vertex w;
  for (auto [x, y] : std::vector<std::pair<float, float>>{{0, 0}, {10, 0}, {10, 10}, {0, 0}, {10, 10}, {0, 10}}) {
    w.DstX = x;
    w.DstY = y;
    m.Vertices.push_back(w);
  }
  m.Indices = {0, 1, 2, 3, 4, 5};
  AddFringe(m, 0, 0);
  EXPECT_EQ(m.Indices.size(), 6u + 4 * 6u);  // one quad per outer edge, none on the diagonal
  // Edge points moved half a pixel in; outer points half a pixel out, with no colour.
  EXPECT_FLOAT_EQ(m.Vertices[0].DstX, 0.5f);
  EXPECT_FLOAT_EQ(m.Vertices[0].DstY, 0.5f);
  int outer = 0;
  for (size_t i = 6; i < m.Vertices.size(); i++) {
    const Vertex& v = m.Vertices[i];
    EXPECT_EQ(v.A, 0);
    EXPECT_NEAR(std::fabs(v.DstX - 5), 5.5, 1e-4);
    EXPECT_NEAR(std::fabs(v.DstY - 5), 5.5, 1e-4);
    outer++;
  }
  EXPECT_GE(outer, 4);
  EXPECT_NEAR(TriangleArea(m), 11 * 11, 1e-3);  // 9 x 9 full plus the ramp band
}

TEST(Tessellate, CirclesStayWithinATenthOfAPixel) {
  std::vector<PathPoint> pts;
  for (float r : {0.9f, 4.0f, 50.0f, 400.0f}) {
    CirclePoints(0, 0, r, pts);
    ASSERT_GE(pts.size(), 8u);
    double sagitta = r * (1 - std::cos(M_PI / pts.size()));
    EXPECT_LE(sagitta, 0.1 + 1e-9) << r;
  }
  CirclePoints(0, 0, 0, pts);
  EXPECT_TRUE(pts.empty());
}

}  // namespace
}  // namespace platform
