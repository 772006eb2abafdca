// Debris: bounces off the border and obstacles, shattering, the stuck drop, smoke, and drawing.
#include <gtest/gtest.h>

#include "platform/glow.h"
#include "render/hud/hud_fixture_test.h"

namespace render {
namespace {

using hudtest::Scene;

// Builds a piece with 2 s of life left out of 2, so it starts fully opaque. The shape stays empty,
// which makes it a stick; a test that wants a chunk fills the shape in itself.
shard piece(sim::Vec2 pos, sim::Vec2 vel, double size, int64_t gen = 0) {
  shard s;
  s.pos = pos;
  s.vel = vel;
  s.size = size;
  s.gen = gen;
  s.life = s.maxLife = 2;
  s.col = Color{200, 100, 50, 255};
  return s;
}

// An arena with a 16 px border wall and one square obstacle covering 500 to 600 on both axes. Init
// runs last, once the wall and the obstacle are set.
struct Field : Scene {
  Field() {
    g.mapInfo.Wall = 16;
    g.mapInfo.Obstacles = {sim::Rect{500, 500, 100, 100}};
    g.mapInfo.Init();
  }
  // At 0.1 s a velocity of 100 moves a piece 10 px, since the move uses the velocity from before
  // the damping.
  void step() { g.stepDebris(0.1); }
};

TEST(Debris, BorderBounceShattersWhatMay) {
  struct Row {
    const char* what;
    double size;
    int64_t gen;
    bool trail, shatters;
  };
  // The first row may shatter; each other row breaks just one of the conditions. Size must be
  // strictly above 4, so exactly 4 only bounces.
  for (const Row& r : std::vector<Row>{{"big", 6, 0, false, true},
                                       {"size 4", 4, 0, false, false},
                                       {"generation 3", 6, 3, false, false},
                                       {"trailing", 6, 0, true, false}}) {
    SCOPED_TRACE(r.what);
    Field f;
    // From x = 20 the piece moves to 10, past the wall at 16, and is put back at 16. Its speed
    // goes from 100 to 99.5 by damping, then to 39.8 by the bounce.
    shard s = piece({20, 300}, {-100, 0}, r.size, r.gen);
    s.trail = r.trail;
    f.g.debris = {s};
    f.step();
    if (!r.shatters) {
      ASSERT_EQ(f.g.debris.size(), 1u);
      EXPECT_EQ(f.g.debris[0].pos.X, 16);
      EXPECT_DOUBLE_EQ(f.g.debris[0].vel.X, 0.4 * 0.995 * 100);
      EXPECT_EQ(f.g.parts.size(), r.trail ? 2u : 0u);  // smoke
      continue;
    }
    ASSERT_GE(f.g.debris.size(), 2u);
    ASSERT_LE(f.g.debris.size(), 3u);
    for (const shard& p : f.g.debris) {
      EXPECT_EQ(p.pos.X, 16);
      EXPECT_EQ(p.gen, 1);
      // Fragments inherit the life their parent had left, 2 - 0.1, along with its full maxLife, so
      // they go on fading from where it was.
      EXPECT_DOUBLE_EQ(p.life, 1.9);
      EXPECT_EQ(p.maxLife, 2);
      EXPECT_GE(p.size, 0.5 * 6);
      EXPECT_LE(p.size, 0.68 * 6);
      EXPECT_TRUE(p.shape.empty());  // a stick shatters into sticks
      // Thrown back off the wall within the spread: base 0 rad, ±0.8.
      EXPECT_GT(p.vel.X, 0);
    }
  }
}

// The chunk comes first in the list and passes the top edge (20 - 30 = -10). Its fragments wait in
// a separate list until the survivors have been moved down, so the calm piece ends up in slot 0.
TEST(Debris, ChunksShatterIntoChunksAfterTheKeptPieces) {
  Field f;
  shard chunk = piece({1000, 20}, {0, -300}, 10);
  chunk.shape = f.g.chunkShape();
  shard calm = piece({1000, 1000}, {10, 0}, 10);
  f.g.debris = {chunk, calm};
  f.step();
  ASSERT_GE(f.g.debris.size(), 3u);
  EXPECT_EQ(f.g.debris[0].pos.X, 1001);  // the calm one first
  for (size_t i = 1; i < f.g.debris.size(); i++) {
    EXPECT_GE(f.g.debris[i].shape.size(), 5u);
    EXPECT_LE(f.g.debris[i].shape.size(), 8u);
  }
}

// After a blocked move each axis is probed alone from the old position. From (495, 550) only the X
// probe hits and only X flips; from (495, 495) neither (505, 495) nor (495, 505) is blocked, so
// both components reverse.
TEST(Debris, ObstaclesBounceAndHoldTheStuck) {
  struct Row {
    const char* what;
    sim::Vec2 pos, vel;
    bool dropped;
    sim::Vec2 wantVel;  // after damping and the bounce
  };
  const double d = 0.995 * 0.4;
  const std::vector<Row> rows = {
      {"into the left side", {495, 550}, {100, 0}, false, {-100 * d, 0}},
      {"into the top", {550, 495}, {20, 100}, false, {20 * 0.995, -100 * d}},
      {"diagonally into the corner", {495, 495}, {100, 100}, false, {-100 * d, -100 * d}},
      {"inside it", {550, 550}, {10, 0}, true, {}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    Field f;
    f.g.debris = {piece(r.pos, r.vel, 3)};  // too small to shatter
    f.step();
    if (r.dropped) {
      EXPECT_TRUE(f.g.debris.empty());
      continue;
    }
    ASSERT_EQ(f.g.debris.size(), 1u);
    EXPECT_EQ(f.g.debris[0].pos, r.pos);  // back where it was
    EXPECT_NEAR(f.g.debris[0].vel.X, r.wantVel.X, 1e-9);
    EXPECT_NEAR(f.g.debris[0].vel.Y, r.wantVel.Y, 1e-9);
  }
}

TEST(Debris, FadesOutAndDies) {
  Field f;
  f.g.debris = {piece({1000, 1000}, {0, 0}, 3)};
  // Less life than one step takes, so the piece is dropped before it moves.
  f.g.debris[0].life = 0.05;
  f.step();
  EXPECT_TRUE(f.g.debris.empty());
}

TEST(Debris, DrawnAsOneMeshOfChunksAndSticks) {
  Field f;
  shard chunk = piece({200, 200}, {}, 10);
  chunk.life = 1;  // half of 2
  chunk.shape = {{1, 0}, {0, 1}, {-1, 0}, {0, -1}};
  shard stick = piece({300, 200}, {}, 5);
  stick.angle = 0;
  // Off the screen by more than the draw margin, so it must add no vertices to the counts below.
  shard far = piece({3000, 200}, {}, 5);
  f.g.debris = {chunk, stick, far};
  f.g.camX = 100;
  f.g.camY = 100;
  (void)platform::WhiteSubImage();
  auto calls = f.draw([&](const platform::Image& d) { f.g.drawDebris(d); });
  ASSERT_EQ(calls.size(), 1u);
  const platform::Call& c = calls[0];
  EXPECT_EQ(c.Op, platform::CallOp::DrawTriangles);
  EXPECT_TRUE(c.TriangleOpts.AntiAlias);
  EXPECT_EQ(c.TriangleOpts.Mode, platform::ColorMode::Premultiplied);
  // The chunk: centre plus three vertices per outline point; then the stick's quad.
  ASSERT_EQ(c.Vertices.size(), 1 + 3 * 4 + 4u);
  // Each outline point costs one fill triangle and two band triangles, nine indices; the stick's
  // two triangles add six.
  EXPECT_EQ(c.Indices.size(), 4 * 9 + 6u);
  // Half of 255 is 127.5, which the conversion to 8 bits cuts down to 127.
  const float a = 127 / 255.0f;
  EXPECT_FLOAT_EQ(c.Vertices[0].DstX, 100);
  EXPECT_FLOAT_EQ(c.Vertices[0].A, a);
  EXPECT_FLOAT_EQ(c.Vertices[0].R, 200 / 255.0f * a);  // the fill, straight colour premultiplied
  EXPECT_FLOAT_EQ(c.Vertices[1].DstX, 109.25f);       // the outline's first point, 0.75 inside
  EXPECT_FLOAT_EQ(c.Vertices[2].R, 100 / 255.0f);     // the band, half the colour as a stroke's
  EXPECT_FLOAT_EQ(c.Vertices[3].DstX, 110.75f);
  // The stick along heading 0: from (200, 105) to (200, 95), 3 px wide.
  const platform::Vertex* q = &c.Vertices[13];
  EXPECT_FLOAT_EQ(q[0].DstX, 201.5f);
  EXPECT_FLOAT_EQ(q[0].DstY, 105);
  EXPECT_FLOAT_EQ(q[1].DstY, 95);
  EXPECT_FLOAT_EQ(q[2].DstX, 198.5f);
  EXPECT_FLOAT_EQ(q[0].A, 1);

  // With no pieces there are no indices, and the flush then issues no draw call at all.
  f.g.debris.clear();
  EXPECT_TRUE(f.draw([&](const platform::Image& d) { f.g.drawDebris(d); }).empty());
}

}  // namespace
}  // namespace render
