// Start-up must feel instant: compiling the built-in default map and building its world together
// should stay well under 50 ms.
#include <benchmark/benchmark.h>

#include "maps/builtin.h"
#include "maps/readers.h"
#include "maps/world.h"

namespace {

void BM_CompileDefault(benchmark::State& state) {
  for (auto _ : state) {
    auto m = maps::LoadVXMAP(maps::BuiltinDefaultVXMAP());
    benchmark::DoNotOptimize(m);
  }
}
BENCHMARK(BM_CompileDefault)->Unit(benchmark::kMillisecond);

void BM_BuildDefaultWorld(benchmark::State& state) {
  auto m = maps::LoadVXMAP(maps::BuiltinDefaultVXMAP());
  for (auto _ : state) {
    sim::World w = maps::BuildWorld(*m, 1);
    benchmark::DoNotOptimize(w);
  }
}
BENCHMARK(BM_BuildDefaultWorld)->Unit(benchmark::kMillisecond);

void BM_CompileAndBuildDefault(benchmark::State& state) {
  for (auto _ : state) {
    auto m = maps::LoadVXMAP(maps::BuiltinDefaultVXMAP());
    sim::World w = maps::BuildWorld(*m, 1);
    benchmark::DoNotOptimize(w);
  }
}
BENCHMARK(BM_CompileAndBuildDefault)->Unit(benchmark::kMillisecond);

}  // namespace
