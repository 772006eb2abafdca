/*
 * Checks that a world built from a compiled map carries over its geometry, goes without a
 * safe-zone index when the map has no safe zones, and comes out the same for the same bytes and
 * seed. Each test asserts that its map compiled or loaded before handing it to BuildWorld.
 */
#include <gtest/gtest.h>

#include "maps/builtin.h"
#include "maps/compile.h"
#include "maps/readers.h"
#include "maps/world.h"

namespace maps {
namespace {

TEST(BuildWorld, CopiesTheMap) {
  // Walls, an asteroid, a safe block and three wormholes.
  std::vector<Placement> p = {{{0, 0}, 1}, {{1, 0}, 1}, {{5, 5}, 216}, {{10, 10}, 220}, {{20, 10}, 220},
                              {{30, 10}, 220}};
  for (int y = 0; y < 3; y++) {
    for (int x = 0; x < 3; x++) p.push_back({{40 + x, 2 + y}, 171});
  }
  auto m = CompileScaled("", p, 40);
  ASSERT_TRUE(m.ok());
  sim::World w = BuildWorld(*m, 7);
  ASSERT_EQ(w.Obstacles.size(), m->Obstacles.size() + m->Asteroids.size());
  EXPECT_EQ(w.Obstacles.front(), m->Obstacles.front());  // walls first
  EXPECT_EQ(w.Obstacles.back(), m->Asteroids.back());
  EXPECT_EQ(w.Asteroids, m->Asteroids);
  EXPECT_EQ(w.SafeZones, m->SafeZones);
  EXPECT_EQ(w.SpawnPoints, m->Spawns);
  ASSERT_EQ(w.Wormholes.size(), 3u);
  // Wormholes link in list order: the first leads to the second, while the third has no partner
  // and its destination stays at the origin.
  EXPECT_EQ(w.Wormholes[0].Dest, w.Wormholes[1].Pos);
  EXPECT_EQ(w.Wormholes[2].Dest, (sim::Vec2{0, 0}));
  EXPECT_EQ(w.Width, m->WidthPx);
  EXPECT_EQ(w.Height, m->HeightPx);
  EXPECT_EQ(w.Wall, 24);
  EXPECT_EQ(w.Bounce, 0.8);
  EXPECT_TRUE(w.obsIndex.has_value());
  EXPECT_TRUE(w.safeIndex.has_value());
  EXPECT_TRUE(w.nav);
  // BuildWorld assigns none of the fields from here on, so they must still hold a new world's
  // defaults.
  EXPECT_TRUE(w.Ships.empty() && w.Bullets.empty() && w.Events.empty());
  EXPECT_EQ(w.nextID, 0u);
  EXPECT_EQ(w.SafeZone, sim::Rect{});
  EXPECT_EQ(w.Objective, sim::Rect{});
}

TEST(BuildWorld, NoSafeZones) {
  auto m = CompileScaled("", {{{3, 3}, 1}}, 40);
  ASSERT_TRUE(m.ok());
  sim::World w = BuildWorld(*m, 1);
  EXPECT_FALSE(w.safeIndex.has_value());
  // One block plus a one-tile margin gives a 3 x 3 grid, 120 wide at tile size 40, so (60, 60) is
  // its centre.
  EXPECT_EQ(w.SpawnPoints, (std::vector<sim::Vec2>{{60, 60}}));
}

TEST(BuildWorld, SameBytesSameWorld) {
  auto a = LoadVXMAP(BuiltinDefaultVXMAP());
  auto b = LoadVXMAP(BuiltinDefaultVXMAP());
  ASSERT_TRUE(a.ok() && b.ok());
  EXPECT_TRUE(*a == *b);  // every field and the order of every list
  sim::World wa = BuildWorld(*a, 42), wb = BuildWorld(*b, 42);
  EXPECT_EQ(wa.Obstacles, wb.Obstacles);
  EXPECT_EQ(sim::Digest(wa), sim::Digest(wb));
  // Both generators advance in step, so the spawn points below are compared after equal numbers of
  // draws.
  for (int i = 0; i < 8; i++) {
    const uint64_t x = wa.Rng->Uint64();
    const uint64_t y = wb.Rng->Uint64();
    EXPECT_EQ(x, y);
  }
  EXPECT_EQ(wa.SpawnPoint(14), wb.SpawnPoint(14));
  // Another seed draws another sequence.
  sim::World wc = BuildWorld(*a, 43);
  // A new world is needed because wa has already drawn from its generator.
  sim::World wd = BuildWorld(*a, 42);
  const uint64_t c = wc.Rng->Uint64();
  const uint64_t d = wd.Rng->Uint64();
  EXPECT_NE(c, d);
}

}  // namespace
}  // namespace maps
