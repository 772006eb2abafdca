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
    s.BulletDamageLevel = 60;
    s.BulletDamageUpgrade = 20;
    s.BombDamageLevel = 400;
    s.ShrapPercent = 300;
    s.GunLevel = 1 + i % 3;
    s.Stats.MaxMines = 2;
    s.Stats.BombShrapnel = i % 2 == 0;
    s.Stats.Multifire = i % 4 == 1;
    s.Stats.BulletBounces = i % 3 - 1;
    w.AddShip(std::move(s));
  }
  return w;
}

struct outcome {
  uint64_t digest;
  int kills;
};

outcome run(int64_t seed, int steps) {
  int kills = 0;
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
      // Keep the digest about the match: the host drains the events.
      for (const Event& e : w.DrainEvents()) kills += e.Type == EventKill;
    }
  }
  return {Digest(w), kills};
}

TEST(Determinism, SameSeedSameInputsSameWorld) {
  const outcome a = run(99, 10000);
  EXPECT_GT(a.kills, 10);  // the match really fought
  EXPECT_EQ(a.digest, run(99, 10000).digest);
  EXPECT_NE(a.digest, run(100, 10000).digest);
}

}  // namespace
}  // namespace sim
