// Particles: the cap and what it keeps, ageing against walls and obstacles, the colour ramps and
// the one batch they are drawn in.
#include <gtest/gtest.h>

#include "platform/glow.h"
#include "render/hud/hud_fixture_test.h"
#include "render/hull_art.h"

namespace render {
namespace {

using hudtest::Scene;

// Life equals `maxLife`, so the particle draws as newborn, and with no kind set it takes the plain
// exhaust look.
particle at(double x, double y, bool own = false) {
  particle p;
  p.pos = {x, y};
  p.life = p.maxLife = 1;
  p.own = own;
  return p;
}

// Five of the 2005 must go. The first three are own particles and are passed over, so the lives 4
// to 8 are removed and the one tagged 9 moves up to index 3.
TEST(Particles, CapDropsTheOldestButNeverTheOwnShips) {
  Scene s;
  for (int i = 0; i < 2005; i++) {
    s.g.parts.push_back(at(i, 0, i < 3));
    s.g.parts.back().life = 1 + i;  // a tag to find them by
  }
  s.g.capParticles();
  ASSERT_EQ(s.g.parts.size(), 2000u);
  EXPECT_EQ(s.g.parts[2].life, 3);
  EXPECT_EQ(s.g.parts[3].life, 9);  // the 4th to 8th oldest are gone

  // Own particles alone above the cap all stay.
  s.g.parts.assign(2100, at(0, 0, true));
  // The single foreign particle is the newest, yet it is the one dropped, since age only decides
  // among those that are not own.
  s.g.parts.push_back(at(0, 0));
  s.g.capParticles();
  EXPECT_EQ(s.g.parts.size(), 2100u);
}

TEST(Particles, CapHoldsWhileTheMenuIsOpen) {
  Scene s;
  s.g.menuOpen = true;
  s.addShip(1, "Ace");
  for (int i = 0; i < 30; i++) s.g.spawnBombFlash(3, {1000, 800});
  // The bursts alone go past 3000, which shows that the trimming to 2000 comes from the ageing
  // step below and not from spawning.
  ASSERT_GT(s.g.parts.size(), 3000u);
  s.g.ageCosmetics(1.0 / 120);
  EXPECT_EQ(s.g.parts.size(), 2000u);
}

// With the particle list already at its ceiling, none of the four spawners may add to it. Debris
// is counted against a ceiling of its own, so the explosion still throws its pieces.
TEST(Particles, BurstsStopAtTheirCeiling) {
  Scene s;
  s.g.parts.assign(kBurstParticleCeiling, at(0, 0, true));
  s.g.spawnBombFlash(3, {0, 0});
  s.g.spawnSplatter({0, 0}, {});
  s.g.spawnBombHitFlash(true, {0, 0});
  s.g.spawnExplosion(Color{}, true, {0, 0}, {}, {});
  EXPECT_EQ(s.g.parts.size(), kBurstParticleCeiling);
  EXPECT_GE(s.g.debris.size(), 24u);  // debris has room
  // Now both lists are full, and neither a further explosion nor a hull chip may lengthen the
  // debris.
  s.g.debris.resize(kBurstDebrisCeiling);
  s.g.spawnExplosion(Color{}, false, {0, 0}, {}, {});
  s.g.shedHullChip({0, 0}, {});
  EXPECT_EQ(s.g.debris.size(), kBurstDebrisCeiling);
}

// Each row is one step of 1/120 s, so a speed of 240 moves 2 px and 2400 moves 20 px. Positions
// are judged after the move.
TEST(Particles, DieInTheWallBandAndOnObstacleEdges) {
  Scene s;
  s.g.mapInfo.Wall = 16;
  s.g.mapInfo.Obstacles = {sim::Rect{500, 500, 100, 100}};
  s.g.mapInfo.Init();
  struct Row {
    sim::Vec2 pos, vel;
    bool lives;
  };
  const std::vector<Row> rows = {
      {{17, 300}, {-240, 0}, false},    // to 15, inside the left band
      {{3984, 300}, {0, 0}, true},      // on the right band's edge
      {{300, 2990}, {0, 0}, false},     // inside the bottom band
      {{480, 550}, {2400, 0}, false},   // onto the left edge of the obstacle: 500
      {{470, 550}, {2400, 0}, true},    // 490: short of it
      {{300, 300}, {0, 0}, true},
  };
  for (const Row& r : rows) {
    particle p = at(r.pos.X, r.pos.Y);
    p.vel = r.vel;
    s.g.parts.push_back(p);
  }
  s.g.stepParticles(1.0 / 120);
  std::vector<sim::Vec2> left;
  for (const particle& p : s.g.parts) left.push_back(p.pos);
  // Removal keeps the order, so the three left are the second, fifth and sixth rows.
  ASSERT_EQ(left.size(), 3u);
  EXPECT_EQ(left[0].X, 3984);
  EXPECT_EQ(left[1].X, 490);
  EXPECT_EQ(left[2].X, 300);
  // The drag applies after the move: the particle travelled the full 20 px and only then slowed to
  // 2304.
  EXPECT_DOUBLE_EQ(s.g.parts[1].vel.X, 2400 * 0.96);
}

TEST(Particles, ColourRamps) {
  struct Row {
    Color got, want;
  };
  // The rows take the ends of the ramps and one join: 0.6 of life left is age 0.4, where the
  // exhaust is (255, 215, 45) with alpha 230 * 0.6 = 138. At the end of life a bomb trail is the
  // same grey whatever its level.
  const std::vector<Row> rows = {
      {exhaustColor(1), Color{255, 50, 20, 230}},
      {exhaustColor(0.6), Color{255, 215, 45, 138}},
      {exhaustColor(0), Color{130, 130, 140, 0}},
      {reverseExhaustColor(1), Color{40, 80, 220, 190}},
      {bombTrailColor(0, 1), Color{255, 55, 45, 220}},
      {bombTrailColor(7, 1), Color{75, 215, 200, 220}},
      {bombTrailColor(2, 0), Color{120, 120, 130, 0}},
  };
  for (size_t i = 0; i < rows.size(); i++) EXPECT_EQ(rows[i].got, rows[i].want) << i;
}

TEST(Particles, DrawnAsOneBatchOfTintedDots) {
  Scene s;
  particle flash = at(110, 120);
  flash.flash = true;
  flash.life = 0.5;
  // With the camera at (100, 100) the last particle lies at (-10, -10), outside the view but
  // within the 20 px margin, so it is still drawn.
  s.g.parts = {flash, at(5000, 120), at(90, 90)};
  s.g.camX = 100;
  s.g.camY = 100;
  (void)platform::DotImage();  // made before the frame that draws it
  auto calls = s.draw([&](const platform::Image& d) { s.g.drawParticles(d); });
  ASSERT_EQ(calls.size(), 1u);
  const platform::Call& c = calls[0];
  EXPECT_EQ(c.Op, platform::CallOp::DrawTriangles);
  EXPECT_EQ(c.Src, platform::DotImage().ID());
  EXPECT_EQ(c.TriangleOpts.Mode, platform::ColorMode::Straight);
  EXPECT_EQ(c.TriangleOpts.Filtering, platform::Filter::Linear);
  ASSERT_EQ(c.Vertices.size(), 8u);  // the far one is culled
  // The second quad repeats the first one's pattern with 4 added, as both share one vertex list.
  EXPECT_EQ(c.Indices, (std::vector<uint16_t>{0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7}));
  // The flash at half its life: h = 3.25, colour (255, 217, 80, 127).
  EXPECT_FLOAT_EQ(c.Vertices[0].DstX, 10 - 3.25f);
  EXPECT_FLOAT_EQ(c.Vertices[2].DstY, 20 + 3.25f);
  EXPECT_FLOAT_EQ(c.Vertices[0].G, 217 / 255.0f);
  EXPECT_FLOAT_EQ(c.Vertices[0].A, 127 / 255.0f);
  // Exhaust at birth, h = 3.2.
  EXPECT_FLOAT_EQ(c.Vertices[5].DstX, -10 + 3.2f);
  EXPECT_FLOAT_EQ(c.Vertices[5].R, 1);
  // Vertex 6 is the second quad's bottom right corner, whose stored 1 must have become the right
  // edge of the dot image.
  EXPECT_FLOAT_EQ(c.Vertices[6].SrcX, static_cast<float>(platform::DotImage().Bounds().MaxX));

  // With nothing to draw there must be no draw call at all, not an empty one.
  s.g.parts.clear();
  calls = s.draw([&](const platform::Image& d) { s.g.drawParticles(d); });
  EXPECT_TRUE(calls.empty());
}

TEST(Particles, BatchSplitsWhereSixteenBitIndicesEnd) {
  Scene s;
  s.g.parts.assign(kBatchQuads + 5, at(100, 100, true));
  (void)platform::DotImage();
  auto calls = s.draw([&](const platform::Image& d) { s.g.drawParticles(d); });
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].Vertices.size(), 4 * kBatchQuads);
  // The last quad of a full batch has base 65532 and ends on corner 3, the highest index 16 bits
  // can hold.
  EXPECT_EQ(calls[0].Indices.back(), 65535);
  EXPECT_EQ(calls[1].Vertices.size(), 20u);
  // The five quads left over use the first 30 entries of the index list made for the full batch.
  EXPECT_EQ(calls[1].Indices.size(), 30u);
}

TEST(Particles, ExhaustFromTheNozzlesAndTrailsBehindBombs) {
  Scene s;
  snapshot::Ship& own = s.addShip(1, "Ace");
  own.HullType = "warbird";
  own.Control.Thrust = true;
  snapshot::Ship& other = s.addShip(2, "Far");
  other.Pos = {3500, 2500};  // off screen
  other.Control.Thrust = true;
  snapshot::Ship& near = s.addShip(3, "Near");
  near.Control.Reverse = true;
  s.g.camX = 500;
  s.g.camY = 400;
  s.g.emitExhaust();
  const size_t nozzles = enginesFor("warbird").size();
  // Two particles per nozzle for the own ship and two for the reversing one; the ship off screen
  // adds none.
  ASSERT_EQ(s.g.parts.size(), 2 * nozzles + 2);
  for (size_t i = 0; i < 2 * nozzles; i++) EXPECT_TRUE(s.g.parts[i].own);
  EXPECT_TRUE(s.g.parts.back().reverse);
  EXPECT_FALSE(s.g.parts.back().own);
  s.g.otherExhaust = false;
  s.g.parts.clear();
  s.g.emitExhaust();
  // With `otherExhaust` off the reversing ship adds nothing, while the own ship's exhaust is
  // unchanged.
  EXPECT_EQ(s.g.parts.size(), 2 * nozzles);

  s.g.parts.clear();
  snapshot::Bullet bomb;
  bomb.IsBomb = true;
  bomb.Level = 2;
  bomb.Pos = {600, 500};
  bomb.Vel = {300, 0};
  snapshot::Bullet mine = bomb;
  mine.IsMine = true;
  s.w.Bullets = {bomb, mine};
  s.g.emitBombTrails();
  ASSERT_EQ(s.g.parts.size(), 4u);
  EXPECT_EQ(s.g.parts[0].bombLvl, 2);
  // The bomb flies to the right, so its trail starts about 6 px to the left of 600, with up to 3
  // px of scatter allowed.
  EXPECT_NEAR(s.g.parts[0].pos.X, 594, 3);
}

}  // namespace
}  // namespace render
