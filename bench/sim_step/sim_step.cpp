// One fixed step of a 7,000 x 5,000 px arena of rectangles with 64 ships.
#include <benchmark/benchmark.h>

#include <iterator>
#include <memory>

#include "config/ships.h"
#include "sim/world.h"

namespace {

constexpr double kDt = 1.0 / 120;
constexpr int kShips = 64;

sim::World arena() {
  sim::World w;
  w.Width = 7000;
  w.Height = 5000;
  w.Wall = 24;
  w.Bounce = 0.8;
  w.Rng.emplace(1);
  base::Rand layout(2);
  // Walls and asteroids scattered over the arena, as a compiled map would give them.
  for (int i = 0; i < 300; i++) {
    const double x = layout.Float64() * 6800;
    const double y = layout.Float64() * 4800;
    const double long_side = 40 + layout.Float64() * 360;
    const bool vertical = layout.Intn(2) == 1;
    w.Obstacles.push_back(vertical ? sim::Rect{x, y, 32, long_side} : sim::Rect{x, y, long_side, 32});
  }
  for (int i = 0; i < 6; i++) w.SafeZones.push_back({300.0 + 1100 * i, 300, 240, 240});
  for (int i = 0; i < 12; i++) w.SpawnPoints.push_back({500.0 + 520 * i, 2500});
  w.BuildObstacleIndex();
  w.BuildSafeIndex();

  const config::Ships hulls = config::BuiltinShips();
  auto hull = hulls.Ships.begin();
  for (int i = 0; i < kShips; i++, hull++) {
    if (hull == hulls.Ships.end()) hull = hulls.Ships.begin();
    auto s = std::make_unique<sim::Ship>();
    s->Pilot = "pilot" + std::to_string(i);
    s->HullType = hull->first;
    s->Stats = hull->second.Stats();
    s->Energy = s->Stats.MaxEnergy;
    s->Alive = true;
    s->Freq = i % 8;
    s->Stats.MaxMines = 2;
    s->Stats.Recharge = 20000;  // enough to keep every gun firing
    s->Stats.Multifire = true;
    s->Stats.BulletBounces = 3;
    s->GunLevel = 1 + i % 3;
    s->BombLevel = 1 + i % 2;
    s->BulletDamageLevel = 2;
    s->BulletDamageUpgrade = 10;
    s->BombDamageLevel = 100;
    s->ShrapPercent = 400;
    // Spread over the arena, as a match some minutes in would be.
    do {
      const double x = 100 + layout.Float64() * 6800;
      const double y = 100 + layout.Float64() * 4800;
      s->Pos = {x, y};
    } while (w.insideAnyObstacle(s->Pos, s->Stats.Radius + 10));
    w.AddShip(std::move(s));
  }
  return w;
}

// Random flying; a battle holds the trigger down and now and then drops a bomb or a mine.
sim::Input randomInput(base::Rand& r, bool battle) {
  const uint64_t b = r.Uint64();
  return {(b & 3) != 0,          (b & 12) == 12,
          (b & 16) != 0,         (b & 32) != 0,
          battle || (b & 64) != 0, battle ? (b & 0x1ff80) == 0 : (b & 0x1fc0) == 0,
          battle && (b & 0x7800) == 0, (b & 0x8000) != 0};
}

void run(benchmark::State& state, bool fire) {
  sim::World w = arena();
  base::Rand keys(3);
  // Warm up so the projectile population is at its steady state.
  for (int k = 0; k < 600; k++) {
    for (auto& s : w.Ships) s->Control = randomInput(keys, fire);
    w.Step(kDt);
    w.DrainEvents();
  }
  for (auto _ : state) {
    state.PauseTiming();
    for (auto& s : w.Ships) s->Control = randomInput(keys, fire);
    state.ResumeTiming();
    w.Step(kDt);
    benchmark::DoNotOptimize(w.Events.data());
    state.PauseTiming();
    w.DrainEvents();
    state.ResumeTiming();
  }
  state.counters["projectiles"] = static_cast<double>(w.Bullets.size());
  int alive = 0;
  for (auto& s : w.Ships) alive += s->Alive;
  state.counters["alive"] = alive;
}

void BM_Step64Ships(benchmark::State& state) { run(state, false); }
BENCHMARK(BM_Step64Ships)->Unit(benchmark::kMicrosecond);

// 64 ships firing continuously: about a thousand projectiles in flight.
void BM_Battle64Ships(benchmark::State& state) { run(state, true); }
BENCHMARK(BM_Battle64Ships)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
