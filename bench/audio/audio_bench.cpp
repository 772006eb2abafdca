// Synthesis costs on one core: the whole effect bank (built on the first update with sound on),
// each effect alone, and each music track (rendered on its first play); and the mixer's cost for
// one device buffer of 512 frames with a number of players sounding.
#include <benchmark/benchmark.h>

#include "platform/audio_player.h"
#include "sound/music_tracks.h"
#include "sound/sfx.h"
#include "sound/sfx_recipes.h"

namespace {

void BM_AllEffects(benchmark::State& state) {
  for (auto _ : state) {
    sound::sfx bank;
    auto loops = sound::synthEffects(bank);
    benchmark::DoNotOptimize(loops);
  }
}
BENCHMARK(BM_AllEffects)->Unit(benchmark::kMillisecond);

void BM_Effect(benchmark::State& state) {
  const auto& e = sound::sfxEffects()[static_cast<size_t>(state.range(0))];
  state.SetLabel(e.name);
  for (auto _ : state) {
    auto buf = sound::synth(e.make(), e.seconds);
    benchmark::DoNotOptimize(buf);
  }
}
BENCHMARK(BM_Effect)->DenseRange(0, 20)->Unit(benchmark::kMillisecond);

void BM_Track(benchmark::State& state) {
  const auto& tr = sound::musicTracks()[static_cast<size_t>(state.range(0))];
  state.SetLabel(tr.name);
  for (auto _ : state) {
    auto buf = sound::renderTrack(tr);
    benchmark::DoNotOptimize(buf);
  }
}
BENCHMARK(BM_Track)->DenseRange(0, 9)->Unit(benchmark::kMillisecond);

void BM_Mix512(benchmark::State& state) {
  auto mixer = std::make_shared<platform::AudioMixer>();
  sound::sfx bank;
  auto loops = sound::synthEffects(bank);
  std::vector<std::shared_ptr<platform::AudioPlayer>> players;
  for (int64_t i = 0; i < state.range(0); i++) {
    auto v = std::make_shared<platform::AudioVoice>();
    v->buf = loops.engine;
    v->frames = platform::AudioFrames(loops.engine);
    v->loop = true;
    v->loopEnd = v->frames;
    players.push_back(std::make_shared<platform::AudioPlayer>(mixer, v));
    players.back()->SetVolume(0.5);
    players.back()->Play();
  }
  platform::AudioBytes out(512 * platform::kAudioBytesPerFrame);
  for (auto _ : state) {
    mixer->Mix(out.data(), 512);
    benchmark::DoNotOptimize(out.data());
  }
}
BENCHMARK(BM_Mix512)->Arg(2)->Arg(16)->Arg(64)->Unit(benchmark::kMicrosecond);

}  // namespace
