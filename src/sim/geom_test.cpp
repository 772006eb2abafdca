/*
 * Pins down the edge cases of the geometry helpers and of the grid index that finds rectangles
 * near a place. The Geom tests call the value types directly, the RectIndex tests build an index
 * and check its size or its answers, and the last one goes through World, before and after its
 * obstacle index is built. Index queries name candidates by grid cell, so a result need not touch
 * the area asked for.
 */
#include <gtest/gtest.h>

#include <numbers>

#include "sim/geom.h"
#include "sim/rect_index.h"
#include "sim/world.h"

namespace sim {
namespace {

TEST(Geom, RectPredicates) {
  const Rect r{10, 20, 30, 40};
  EXPECT_TRUE(r.Contains({10, 20}));  // edges inclusive
  EXPECT_TRUE(r.Contains({40, 60}));
  EXPECT_FALSE(r.Contains({40.0001, 30}));
  EXPECT_TRUE((Rect{5, 5, 0, 0}).Contains({5, 5}));  // degenerate rectangle keeps its point
  EXPECT_FALSE(r.Overlaps({40, 20, 5, 5}));           // sharing an edge only
  EXPECT_TRUE(r.Overlaps({39.5, 20, 5, 5}));
  EXPECT_EQ(r.Expand(-5), (Rect{15, 25, 20, 30}));
  // Each axis is clamped by itself: X rises to 10 and Y drops to the bottom at 20 + 40 = 60.
  EXPECT_EQ(r.ClosestPoint({0, 100}), (Vec2{10, 60}));
  EXPECT_EQ(r.Center(), (Vec2{25, 40}));
  EXPECT_EQ((Vec2{3e300, 4e300}).Len(), 5e300);  // no overflow of the squares
}

TEST(Geom, IntersectsSegment) {
  const Rect r{0, 0, 10, 10};
  struct Case {
    const char* name;
    Vec2 a, b;
    bool want;
  } cases[] = {
      {"end inside", {5, 5}, {50, 50}, true},
      {"crosses", {-5, 5}, {15, 5}, true},
      {"on the left edge line", {0, -5}, {0, 15}, true},
      {"parallel outside the slab", {-1, -5}, {-1, 15}, false},
      {"stops short", {-10, 5}, {-1, 5}, false},
      {"diagonal miss past corner", {11, -1}, {20, 5}, false},
      {"touches corner", {-5, -5}, {0, 0}, true},
  };
  for (const Case& c : cases) EXPECT_EQ(r.IntersectsSegment(c.a, c.b), c.want) << c.name;
}

TEST(Geom, Headings) {
  EXPECT_EQ(fromAngle(0), (Vec2{0, -1}));
  const Vec2 right = fromAngle(std::numbers::pi / 2);
  EXPECT_DOUBLE_EQ(right.X, 1);
  // pi/2 is not exact in a double, so its cosine comes out tiny rather than zero.
  EXPECT_NEAR(right.Y, 0, 1e-15);
  EXPECT_DOUBLE_EQ(headingTo({1, 0}), std::numbers::pi / 2);
}

TEST(RectIndex, GridSize) {
  EXPECT_EQ(obstacleIndex::Build({}, 1000, 600).cols, 4);
  // A width of exactly four 256 px cells still gets a fifth column, which holds whatever lies on
  // the far border.
  EXPECT_EQ(obstacleIndex::Build({}, 1024, 600).cols, 5);
  EXPECT_EQ(obstacleIndex::Build({}, 1024, 600).rows, 3);
  EXPECT_EQ(obstacleIndex::Build({}, -5, std::nan("")).cols, 1);
}

TEST(RectIndex, QueriesReportEachRectangleOncePerQuery) {
  // Rectangle 0 spans four buckets; 1 ends exactly on a cell border, so it also enters column 1.
  std::vector<Rect> rects = {{200, 200, 100, 100}, {0, 600, 256, 10}, {900, 900, 10, 10}};
  RectIndex ix = NewRectIndex(rects, 1000, 1000);
  std::vector<Rect> got;
  ix.InRect(got, {0, 0, 1000, 1000});
  EXPECT_EQ(got, (std::vector<Rect>{rects[0], rects[1], rects[2]}));
  got.clear();
  ix.InRect(got, {260, 260, 1, 1});  // only bucket (1,1)
  EXPECT_EQ(got, (std::vector<Rect>{rects[0]}));
  got.clear();
  // Rectangle 1 ends at x = 256 and does not reach 260, yet it shares the cell, which is enough to
  // be reported.
  ix.InRect(got, {260, 600, 1, 1});
  EXPECT_EQ(got, (std::vector<Rect>{rects[1]}));
  got.clear();
  ix.InRect(got, {5000, 5000, 10, 10});  // outside: the nearest border cell
  EXPECT_EQ(got, (std::vector<Rect>{rects[2]}));
}

TEST(RectIndex, Blocked) {
  RectIndex ix = NewRectIndex({{100, 100, 50, 50}}, 1000, 1000);
  EXPECT_TRUE(ix.Blocked({150, 120}, 0));  // on the edge
  EXPECT_FALSE(ix.Blocked({155, 120}, 0));
  // The radius is inclusive: x = 155 is exactly 5 from the edge at 150.
  EXPECT_TRUE(ix.Blocked({155, 120}, 5));
  EXPECT_FALSE(ix.Blocked({155.5, 120}, 5));
}

TEST(RectIndex, WorldObstacleQueries) {
  World w;
  w.Width = 2000;
  w.Height = 2000;
  w.Obstacles = {{0, 0, 10, 10}, {1500, 1500, 600, 10}};
  // Without an index every obstacle is a candidate.
  EXPECT_EQ(w.obstaclesNearRect({1000, 1000, 1, 1}).size(), 2u);
  w.BuildObstacleIndex();
  EXPECT_TRUE(w.obstaclesNearRect({1000, 1000, 1, 1}).empty());
  EXPECT_EQ(w.obstaclesNearSegment({1400, 1400}, {1800, 1490}, 20), (std::vector<Rect>{w.Obstacles[1]}));
  std::vector<Rect> mine = {{1, 2, 3, 4}};
  w.ObstaclesInRect(mine, {0, 0, 5, 5});
  // Results are appended, so the caller's own entry stays beside the one obstacle found.
  EXPECT_EQ(mine.size(), 2u);
  EXPECT_EQ(w.obsGen, 3u);
}

}  // namespace
}  // namespace sim
