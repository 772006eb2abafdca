// Bot thinking and path search. Target: 32 bots thinking in one step within 1% of the 8.33 ms
// tick budget (83 us).
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "sim/bot_control.h"
#include "sim/nav.h"
#include "sim/persona.h"
#include "sim/world.h"

namespace {

using sim::Rect;
using sim::Ship;
using sim::Vec2;
using sim::World;

constexpr double kDt = 1.0 / 120;

// A walled 4000 x 3000 arena with 32 bots of mixed personas, stepped into the thick of a fight.
// The ships are then marked as players, so Step only moves them and the benchmark decides who
// thinks when.
std::unique_ptr<World> fightingWorld(int bots) {
  auto w = std::make_unique<World>();
  w->Width = 4000;
  w->Height = 3000;
  w->Wall = 24;
  w->Bounce = 0.8;
  w->Obstacles = {{800, 600, 60, 900},  {1500, 1400, 900, 60}, {3000, 1500, 60, 1000},
                  {1200, 2200, 500, 60}, {1900, 500, 150, 150}, {3300, 600, 120, 120}};
  w->SafeZones = {{3500, 100, 400, 400}};
  w->SpawnPoints = {{300, 300}, {2000, 1000}, {3600, 2700}, {300, 2700}, {2400, 1900}, {1300, 1700}};
  w->Rng.emplace(7);
  w->BuildObstacleIndex();
  w->BuildSafeIndex();
  w->BuildNavGrid();
  for (int i = 0; i < bots; i++) {
    Ship s;
    s.Pilot = "bot" + std::to_string(i);
    s.Stats.MaxThrust = 400;
    s.Stats.MaxSpeed = 450;
    s.Stats.RotationSpeed = 4;
    s.Stats.Radius = 14;
    s.Stats.MaxEnergy = 1000;
    s.Stats.Recharge = 400;
    s.Stats.BulletFireEnergy = 20;
    s.Stats.BulletSpeed = 900;
    s.Stats.BulletLife = 1;
    s.Stats.FireCooldown = 0.25;
    s.Stats.MaxMines = i % 3 == 0 ? 2 : 0;
    s.Stats.BulletBounces = i % 4 == 1 ? 1 : 0;
    s.BombLevel = 2;
    s.BulletDamageLevel = 60;
    s.BombDamageLevel = 300;
    s.Persona = sim::personaTable()[static_cast<size_t>(i) % 7];
    s.IsBot = true;
    s.Freq = -1;
    s.Energy = s.Stats.MaxEnergy;
    s.Alive = true;
    s.Pos = w->SpawnPoint(s.Stats.Radius);
    w->AddShip(std::move(s));
  }
  for (int i = 0; i < 120 * 5; i++) w->Step(kDt);
  for (auto& s : w->Ships) s->IsBot = false;
  return w;
}

void thinkAll(World& w) {
  w.navBudget = 4;
  for (auto& s : w.Ships)
    if (s->Alive) sim::botControl(w, *s, 1.0 / 30);
}

// One think of one bot; the world moves on one step between thinks, bots taking turns.
void BM_BotThink(benchmark::State& state) {
  auto w = fightingWorld(32);
  size_t next = 0;
  for (auto _ : state) {
    Ship& s = *w->Ships[next];
    w->navBudget = 4;
    sim::botControl(*w, s, 1.0 / 30);
    state.PauseTiming();
    next = (next + 1) % w->Ships.size();
    if (next == 0) thinkAll(*w);
    w->Step(kDt);
    state.ResumeTiming();
  }
}
BENCHMARK(BM_BotThink);

// All 32 bots think in one step (the worst case; their random phases normally spread them over
// four steps), then the world flies four steps on those inputs.
void BM_BotThink32(benchmark::State& state) {
  auto w = fightingWorld(32);
  for (auto _ : state) {
    thinkAll(*w);
    state.PauseTiming();
    for (int i = 0; i < 4; i++) w->Step(kDt);
    state.ResumeTiming();
  }
}
BENCHMARK(BM_BotThink32);

// One A* query corner to corner across a 200 x 300-cell grid (8000 x 12000 px): open (arg 0),
// or with walls across it whose gaps alternate ends, so the path zigzags through nearly every
// cell (arg 1, the worst case).
void BM_FindPath200x300(benchmark::State& state) {
  sim::navGrid g;
  g.resize(200, 300);
  for (int64_t row = 20; state.range(0) == 1 && row < 300; row += 40) {
    const bool gapLeft = (row / 40) % 2 == 0;
    for (int64_t col = 0; col < 200; col++)
      if (gapLeft ? col >= 12 : col < 188) g.blocked[col + row * 200] = 1;
  }
  const Vec2 from = g.center(2, 2), to = g.center(197, 297);
  size_t len = 0;
  for (auto _ : state) {
    std::vector<Vec2> path = g.findPath(from, to);
    len = path.size();
    benchmark::DoNotOptimize(path.data());
  }
  state.counters["path_len"] = static_cast<double>(len);
}
BENCHMARK(BM_FindPath200x300)->Arg(0)->Arg(1);

}  // namespace
