// Synthesis costs on one core: the whole effect bank (built on the first update with sound on),
// each effect alone, and each music track (rendered on its first play).
#include <benchmark/benchmark.h>

#include "render/music_tracks.h"
#include "render/sfx.h"
#include "render/sfx_recipes.h"

namespace {

void BM_AllEffects(benchmark::State& state) {
  for (auto _ : state) {
    render::sfx bank;
    auto loops = render::synthEffects(bank);
    benchmark::DoNotOptimize(loops);
  }
}
BENCHMARK(BM_AllEffects)->Unit(benchmark::kMillisecond);

void BM_Effect(benchmark::State& state) {
  const auto& e = render::sfxEffects()[static_cast<size_t>(state.range(0))];
  state.SetLabel(e.name);
  for (auto _ : state) {
    auto buf = render::synth(e.make(), e.seconds);
    benchmark::DoNotOptimize(buf);
  }
}
BENCHMARK(BM_Effect)->DenseRange(0, 20)->Unit(benchmark::kMillisecond);

void BM_Track(benchmark::State& state) {
  const auto& tr = render::musicTracks()[static_cast<size_t>(state.range(0))];
  state.SetLabel(tr.name);
  for (auto _ : state) {
    auto buf = render::renderTrack(tr);
    benchmark::DoNotOptimize(buf);
  }
}
BENCHMARK(BM_Track)->DenseRange(0, 9)->Unit(benchmark::kMillisecond);

}  // namespace
