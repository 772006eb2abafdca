// CPU cost of one launcher frame in each theme: the update tick and the submission of the
// frame to the GPU renderer (under Xvfb, llvmpipe), or to the recorder when no display is
// available. And the longest launcher update while the menu music starts: its synthesis must
// never hold an update up for long.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <memory>
#include <thread>

#include "platform/game.h"
#include "platform/input.h"
#include "platform/recorder.h"
#include "render/game.h"
#include "sound/sfx.h"

namespace {

// CPU time of this thread alone: llvmpipe rasterizes on threads of its own, which the process
// clock would count as the launcher's.
double threadSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

const char* const kThemes[] = {"deepspace", "nebula", "hangar", "arcade"};

std::unique_ptr<render::Game> newLauncher(const char* theme) {
  auto hooks = std::make_shared<render::Launcher>();
  hooks->Style = theme;
  hooks->Version = "v0.1.4";
  hooks->StartHost = [](const render::HostOptions&) { return std::make_shared<render::startChan>(); };
  return render::Game::NewLauncher(hooks);
}

// Update and draw of the home page, the cursor over a button so the hover glow is drawn too.
void BM_LauncherFrame(benchmark::State& state) {
  const char* theme = kThemes[state.range(0)];
  auto g = newLauncher(theme);
  g->muted = true;
  auto ctx = platform::OffscreenContext::New();
  platform::Recorder rec;
  std::unique_ptr<platform::ScopedRenderer> scope;
  if (!ctx.ok()) scope = std::make_unique<platform::ScopedRenderer>(&rec);
  platform::Input in;
  platform::ScopedInput inScope(&in);
  const render::lcLayout l = g->launcherLayout();
  in.OnCursor(l.homeMulti.MinX + 20, l.homeMulti.MinY + 20);
  platform::Image screen = platform::NewImage(1280, 720);
  for (int i = 0; i < 5; i++) {
    in.BeginTick();
    (void)g->Update();
    g->Draw(screen);  // the wordmark and the glow textures are made once
  }
  if (ctx.ok()) (void)screen.ReadPixels();
  for (auto _ : state) {
    const double t0 = threadSeconds();
    in.BeginTick();
    benchmark::DoNotOptimize(g->Update());
    g->Draw(screen);
    state.SetIterationTime(threadSeconds() - t0);
    rec.Reset();
  }
  state.SetLabel(std::string(theme) + (ctx.ok() ? " gpu" : " recorder"));
  if (ctx.ok()) (void)screen.ReadPixels();
}
// The reported time is the frame thread's CPU time per frame.
BENCHMARK(BM_LauncherFrame)->DenseRange(0, 3)->UseManualTime()->Unit(benchmark::kMillisecond);

// The launcher's first 600 updates with sound on, once the bank exists (the game makes it just
// before its first update; bank_ms is that): the music starts on the first and renders meanwhile.
// The counter max_update_ms is the longest single update (wall time), the stall a player would see.
void BM_MusicStartStall(benchmark::State& state) {
  double worst = 0, bank = 0;
  for (auto _ : state) {
    auto g = newLauncher("deepspace");
    const auto b0 = std::chrono::steady_clock::now();
    g->sfx = sound::newSFX();
    bank = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - b0).count();
    platform::Input in;
    platform::ScopedInput inScope(&in);
    double longest = 0;
    for (int i = 0; i < 600; i++) {
      in.BeginTick();
      const auto t0 = std::chrono::steady_clock::now();
      benchmark::DoNotOptimize(g->Update());
      longest = std::max(longest, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
      std::this_thread::sleep_for(std::chrono::milliseconds(8));  // the pace of a real frame loop
    }
    worst = std::max(worst, longest);
  }
  state.counters["max_update_ms"] = worst;
  state.counters["bank_ms"] = bank;
}
BENCHMARK(BM_MusicStartStall)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
