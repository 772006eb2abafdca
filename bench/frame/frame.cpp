// CPU cost of the play screen per frame, update and draw apart, on a busy scene: the default map,
// 32 ships and 500 projectiles; and a 64-ship battle with its particles and debris. Update is one full tick of a local match (the arena pump, the
// client refresh and the screen's own bookkeeping); draw is the submission of one frame to the
// GPU renderer (under Xvfb, llvmpipe), or to the recorder when no display is available.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

#include "common/busy_scene.h"
#include "common/local_match.h"
#include "platform/game.h"
#include "platform/input.h"
#include "platform/recorder.h"
#include "render/game.h"

namespace {

using benchmatch::Match;

// 1 player + 3 named bots + 28 = 32 ships.
std::unique_ptr<Match> newMatch() { return benchmatch::NewMatch(28, 31); }

void BM_Update(benchmark::State& state) {
  auto m = newMatch();
  if (!m) {
    state.SkipWithError("arena failed to start");
    return;
  }
  platform::Input in;
  platform::ScopedInput scope(&in);
  in.OnKey(static_cast<int>(platform::Key::Space), true);  // keep firing: projectiles in flight
  for (int i = 0; i < 240; i++) {
    in.BeginTick();
    (void)m->game->Update();
  }
  for (auto _ : state) {
    in.BeginTick();
    benchmark::DoNotOptimize(m->game->Update());
  }
  state.counters["ships"] = static_cast<double>(m->game->snap->Ships.size());
  state.counters["projectiles"] = static_cast<double>(m->game->snap->Bullets.size());
}
BENCHMARK(BM_Update)->Unit(benchmark::kMillisecond);

void BM_Draw(benchmark::State& state) {
  auto m = newMatch();
  if (!m) {
    state.SkipWithError("arena failed to start");
    return;
  }
  auto ctx = platform::OffscreenContext::New();
  platform::Recorder rec;
  std::unique_ptr<platform::ScopedRenderer> scope;
  if (!ctx.ok()) scope = std::make_unique<platform::ScopedRenderer>(&rec);
  snapshot::World busy;
  benchmatch::FillBusy(*m->game, busy);
  platform::Image screen = platform::NewImage(1280, 720);
  for (int i = 0; i < 5; i++) m->game->Draw(screen);  // sprites and stars made once
  for (auto _ : state) {
    m->game->Draw(screen);
    rec.Reset();
  }
  state.SetLabel(ctx.ok() ? "gpu" : "recorder");
  if (ctx.ok()) {
    // Finish the queued GPU work outside the timing, so each frame is measured on its own.
    (void)screen.ReadPixels();
  }
}
BENCHMARK(BM_Draw)->Unit(benchmark::kMillisecond);

// A 64-ship battle: every ship on screen, half of them thrusting, 600 projectiles, and the
// effects of a fight kept at a steady state: 2,000 particles and a few hundred pieces of debris.
struct Battle {
  std::unique_ptr<Match> m;
  snapshot::World w;
  int64_t n = 0;

  bool make() {
    m = newMatch();
    if (!m) return false;
    render::Game& g = *m->game;
    benchmatch::FillBusy(g, w);
    const sim::Vec2 c = w.Ships[0].Pos;
    const char* hulls[] = {"warbird", "javelin", "spider", "leviathan", "terrier", "weasel", "lancaster", "shark"};
    w.Ships.resize(64);
    for (size_t i = 32; i < 64; i++) {
      snapshot::Ship& s = w.Ships[i];
      s = w.Ships[i - 32];
      s.ID = 2000 + i;
      s.Pilot = "pilot" + std::to_string(i);
      s.HullType = hulls[i % 8];
      s.Pos = {c.X - 590 + 150 * static_cast<double>(i % 8), c.Y - 300 + 75 * static_cast<double>((i - 32) / 4)};
    }
    for (size_t i = 0; i < 64; i++) {
      w.Ships[i].Control.Thrust = i % 2 == 0;
      w.Ships[i].Control.Afterburner = i % 4 == 0;
      w.Ships[i].Energy = 1000;
    }
    w.Bullets.resize(600);
    w.Reindex();
    g.updateThrustTimers();
    // Warm up to the steady state.
    for (int i = 0; i < 600; i++) step();
    return true;
  }

  // One tick's events of the fight, then the screen's own per-tick work.
  void step() {
    render::Game& g = *m->game;
    const sim::Vec2 c = w.Ships[0].Pos;
    sim::Event hit;
    hit.Type = sim::EventHit;
    hit.Vel = {400, 100};
    for (int k = 0; k < 2; k++) {
      hit.Pos = {c.X - 400 + static_cast<double>((n * 97 + k * 31) % 800), c.Y - 200 + static_cast<double>((n * 53) % 400)};
      hit.LowHealth = k == 0;
      g.reactTo(hit);
    }
    if (n % 20 == 0) {
      sim::Event boom;
      boom.Type = n % 40 == 0 ? sim::EventExplode : sim::EventBombBlast;
      boom.Pos = {c.X - 300 + static_cast<double>((n * 37) % 600), c.Y - 150 + static_cast<double>((n * 71) % 300)};
      boom.Level = 2;
      boom.Radius = 120;
      g.reactTo(boom);
    }
    g.updateBulletTrails();
    g.emitExhaust();
    g.emitBombTrails();
    g.updateThrustTimers();
    g.updateEngineSounds();
    g.ageCosmetics(1.0 / 120);
    n++;
  }
};

void BM_BattleTick(benchmark::State& state) {
  Battle b;
  if (!b.make()) {
    state.SkipWithError("arena failed to start");
    return;
  }
  for (auto _ : state) b.step();
  state.counters["ships"] = static_cast<double>(b.w.Ships.size());
  state.counters["particles"] = static_cast<double>(b.m->game->parts.size());
  state.counters["debris"] = static_cast<double>(b.m->game->debris.size());
}
BENCHMARK(BM_BattleTick)->Unit(benchmark::kMillisecond);

void BM_BattleDraw(benchmark::State& state) {
  auto ctx = platform::OffscreenContext::New();
  platform::Recorder rec;
  std::unique_ptr<platform::ScopedRenderer> scope;
  if (!ctx.ok()) scope = std::make_unique<platform::ScopedRenderer>(&rec);
  Battle b;
  if (!b.make()) {
    state.SkipWithError("arena failed to start");
    return;
  }
  // Parts of the scene left out, to show what each costs: 1 the debris, 2 also the projectiles.
  if (state.range(0) >= 1) b.m->game->debris.clear();
  if (state.range(0) >= 2) b.w.Bullets.clear();
  platform::Image screen = platform::NewImage(1280, 720);
  for (int i = 0; i < 5; i++) b.m->game->Draw(screen);
  if (ctx.ok()) (void)screen.ReadPixels();
  for (auto _ : state) {
    b.m->game->Draw(screen);
    rec.Reset();
    // The GPU's own work is not the screen's: finish it outside the timing.
    state.PauseTiming();
    if (ctx.ok()) (void)screen.ReadPixels();
    state.ResumeTiming();
  }
  state.SetLabel(ctx.ok() ? "gpu" : "recorder");
  state.counters["particles"] = static_cast<double>(b.m->game->parts.size());
  state.counters["debris"] = static_cast<double>(b.m->game->debris.size());
}
BENCHMARK(BM_BattleDraw)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

// A flood: 100,000 plain projectiles spread over the map as a hostile server sends them, with
// the trails of a few ticks; the view holds several thousand of them. Timed with the GPU's own
// work finished, since under llvmpipe that work shares the frame thread.
void BM_FloodDraw(benchmark::State& state) {
  auto ctx = platform::OffscreenContext::New();
  platform::Recorder rec;
  std::unique_ptr<platform::ScopedRenderer> scope;
  if (!ctx.ok()) scope = std::make_unique<platform::ScopedRenderer>(&rec);
  auto m = newMatch();
  if (!m) {
    state.SkipWithError("arena failed to start");
    return;
  }
  render::Game& g = *m->game;
  g.Layout(1280, 720);
  snapshot::World w = *g.snap;
  w.Bullets.resize(100000);
  const double mw = g.mapInfo.Width, mh = g.mapInfo.Height;
  for (size_t i = 0; i < w.Bullets.size(); i++) {
    snapshot::Bullet& b = w.Bullets[i];
    b.ID = 1000 + i;
    b.OwnerID = 99;
    b.Level = static_cast<int64_t>(1 + i % 3);
    b.Pos = {std::fmod(static_cast<double>(i * 37), mw), std::fmod(static_cast<double>(i * 91), mh)};
    b.Vel = {100, -50};
  }
  w.Reindex();
  g.snap = &w;
  for (int k = 0; k < 16; k++) {
    for (auto& b : w.Bullets) b.Pos.X += 2;
    g.updateBulletTrails();
  }
  platform::Image screen = platform::NewImage(1280, 720);
  const platform::Image pixel = screen.SubImage({0, 0, 1, 1});
  for (int i = 0; i < 3; i++) g.Draw(screen);
  if (ctx.ok()) (void)pixel.ReadPixels();
  for (auto _ : state) {
    g.Draw(screen);
    rec.Reset();
    if (ctx.ok()) (void)pixel.ReadPixels();
  }
  size_t inView = 0;
  for (const auto& b : w.Bullets) {
    inView += b.Pos.X >= g.camX && b.Pos.X <= g.camX + g.viewW && b.Pos.Y >= g.camY && b.Pos.Y <= g.camY + g.viewH;
  }
  state.SetLabel(ctx.ok() ? "gpu" : "recorder");
  state.counters["in_view"] = static_cast<double>(inView);
}
BENCHMARK(BM_FloodDraw)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
