#include <gtest/gtest.h>

#include "sim/fixture_test.h"

namespace sim {
namespace {

using namespace sim::testing;

// A busy little arena: obstacles, a safe zone, spawn points, a wormhole, bots and humans, some
// ships starting dead so respawns draw from the generator.
World arena(int64_t seed) {
  World w = openWorld();
  w.Width = 3000;
  w.Height = 2200;
  w.Obstacles = {{600, 400, 300, 80}, {1400, 900, 60, 500}, {2200, 1500, 400, 120}};
  w.SafeZones = {{100, 100, 200, 200}};
  w.SpawnPoints = {{400, 1800}, {2600, 300}, {1500, 600}};
  w.Wormholes = {{{1000, 1100}, 40, {0, 0}}, {{2000, 700}, 40, {300, 1000}}};
  w.Rng.emplace(seed);
  w.BuildObstacleIndex();
  w.BuildSafeIndex();
  for (int i = 0; i < 16; i++) {
    Ship s = plainShip({300.0 + 160 * i, 200.0 + 110 * i});
    s.Pilot = "p" + std::to_string(i);
    s.IsBot = i % 3 == 0;
    s.Freq = i % 4;
    s.Alive = i % 5 != 0;
    s.RespawnTimer = 0.5;
    w.AddShip(std::move(s));
  }
  return w;
}

uint64_t run(int64_t seed, int steps) {
  World w = arena(seed);
  base::Rand inputs(1234);  // the pilots' keys, independent of the world's generator
  for (int k = 0; k < steps; k++) {
    for (auto& s : w.Ships) {
      if (s->IsBot) continue;
      const uint64_t bits = inputs.Uint64();
      s->Control = {(bits & 1) != 0, (bits & 6) == 6, (bits & 8) != 0, (bits & 16) != 0,
                    (bits & 32) != 0, (bits & 64) != 0, (bits & 128) != 0, (bits & 256) != 0};
    }
    w.Step(kDt);
    if (k % 120 == 0) {
      // Keep the digest about the match, and kill a ship now and then so respawns keep drawing.
      w.Ships[static_cast<size_t>(k / 120) % w.Ships.size()]->Alive = false;
      w.DrainEvents();
    }
  }
  return Digest(w);
}

TEST(Determinism, SameSeedSameInputsSameWorld) {
  const uint64_t a = run(99, 10000);
  EXPECT_EQ(a, run(99, 10000));
  EXPECT_NE(a, run(100, 10000));
}

}  // namespace
}  // namespace sim
