// CPU cost of the open in-game menu per frame, update and draw apart, on each built page over a
// local match of 8 ships, and of single pages on their own (the items page with its icons, stats
// column and one staged pick). Draw is the submission of one frame to the GPU renderer (under Xvfb,
// llvmpipe), or to the recorder when no display is available; the frame cases also wait for the
// GPU's work and count the CPU of every thread, held against a busy play frame.
#include <benchmark/benchmark.h>

#include <memory>

#include "common/busy_scene.h"
#include "common/local_match.h"
#include "platform/game.h"
#include "platform/input.h"
#include "platform/recorder.h"
#include "render/game.h"
#include "render/menu/menu.h"

namespace {

using benchmatch::Match;

std::unique_ptr<Match> newMatch(int page) {
  auto m = benchmatch::NewMatch(4);
  if (!m) return nullptr;
  platform::Input in;
  platform::ScopedInput scope(&in);
  for (int i = 0; i < 120; i++) {  // the match under way before the menu opens
    in.BeginTick();
    (void)m->game->Update();
  }
  m->game->menuOpen = true;
  m->game->menuPage = page;
  if (page == render::kPageItems) {
    // The own ship's loadout with a pick staged, so a BUY button and a staged name are drawn too.
    m->game->configShipID = m->game->playerID;
    m->game->staged["Gun"] = 1;
  }
  if (page == render::kPageMode) {  // a mode with a target: the page with all its buttons
    m->game->initModeStage();
    m->game->stageMode("tdm");
  }
  return m;
}

constexpr int kPages[] = {render::kPageMain,  render::kPageShips, render::kPageItems, render::kPageBots,
                          render::kPageVideo, render::kPageMode,  render::kPageLog};

// The menu's pages, one benchmark case each.
void everyPage(benchmark::internal::Benchmark* b) {
  for (int page : kPages) b->Arg(page);
  b->ArgName("page");
}

// One update per iteration on that page, the cursor resting mid-screen.
template <class Step>
void benchUpdates(benchmark::State& state, int page, Step step) {
  auto m = newMatch(page);
  if (!m) {
    state.SkipWithError("arena failed to start");
    return;
  }
  platform::Input in;
  platform::ScopedInput scope(&in);
  in.OnCursor(640, 360);
  for (auto _ : state) {
    in.BeginTick();
    step(*m->game);
  }
}

void BM_MenuUpdate(benchmark::State& state) {
  benchUpdates(state, static_cast<int>(state.range(0)),
               [](render::Game& g) { benchmark::DoNotOptimize(g.Update()); });
}
BENCHMARK(BM_MenuUpdate)
    ->Apply(everyPage)
    ->Unit(benchmark::kMicrosecond);

// Draw submissions of one frame on that page: draw(game, screen) is the whole frame, the menu over
// it or one page alone. On the GPU under llvmpipe the figure is mostly the software rasterizer's;
// with the recorder it is our own submission.
template <class Draw>
void drawFrames(benchmark::State& state, int page, bool recorderOnly, Draw draw) {
  auto m = newMatch(page);
  if (!m) {
    state.SkipWithError("arena failed to start");
    return;
  }
  auto ctx = platform::OffscreenContext::New();
  platform::Recorder rec;
  std::unique_ptr<platform::ScopedRenderer> scope;
  const bool gpu = ctx.ok() && !recorderOnly;
  if (!gpu) scope = std::make_unique<platform::ScopedRenderer>(&rec);
  platform::Image screen = platform::NewImage(1280, 720);
  for (int i = 0; i < 5; i++) m->game->Draw(screen);  // sprites, texts, stars and icons made once
  for (auto _ : state) {
    draw(*m->game, screen);
    rec.Reset();
  }
  state.SetLabel(gpu ? "gpu" : "recorder");
  if (gpu) (void)screen.ReadPixels();  // the queued GPU work finishes outside the timing
}

void BM_MenuDraw(benchmark::State& state) {
  drawFrames(state, static_cast<int>(state.range(0)), false,
             [](render::Game& g, const platform::Image& dst) { g.Draw(dst); });
}
BENCHMARK(BM_MenuDraw)
    ->Apply(everyPage)
    ->Unit(benchmark::kMicrosecond);

void BM_MenuPageDraw(benchmark::State& state) {
  drawFrames(state, static_cast<int>(state.range(0)), false,
             [](render::Game& g, const platform::Image& dst) { g.drawMenu(dst); });
}
BENCHMARK(BM_MenuPageDraw)
    ->Apply(everyPage)
    ->Unit(benchmark::kMicrosecond);

// The whole frame as the player waits for it: the draw submission and the GPU's own work (under
// llvmpipe that is CPU too, on its own threads, so the CPU figure is the process's). Page -1 is
// the menu closed: the match's play frame, and with busy:1 the busy scene of the frame bench (32
// ships and 500 projectiles on screen), the play frame every page over the match should cost
// less than.
void BM_MenuFrame(benchmark::State& state) {
  const int page = static_cast<int>(state.range(0));
  auto m = newMatch(page < 0 ? render::kPageMain : page);
  if (!m) {
    state.SkipWithError("arena failed to start");
    return;
  }
  m->game->menuOpen = page >= 0;
  snapshot::World busy;
  if (state.range(1) != 0) benchmatch::FillBusy(*m->game, busy);
  auto ctx = platform::OffscreenContext::New();
  if (!ctx.ok()) {
    state.SkipWithError("no GPU context");
    return;
  }
  platform::Image screen = platform::NewImage(1280, 720);
  const platform::Image pixel = screen.SubImage({0, 0, 1, 1});
  for (int i = 0; i < 5; i++) m->game->Draw(screen);
  (void)pixel.ReadPixels();
  for (auto _ : state) {
    m->game->Draw(screen);
    (void)pixel.ReadPixels();  // waits for the frame's GPU work
  }
}

void framePages(benchmark::internal::Benchmark* b) {
  b->Args({-1, 1});
  b->Args({-1, 0});
  for (int page : kPages) b->Args({page, 0});
  b->ArgNames({"page", "busy"});
}
BENCHMARK(BM_MenuFrame)
    ->Apply(framePages)
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond);

// The bots page alone: its input pass and its drawing, without the rest of the frame.
void BM_BotsPageUpdate(benchmark::State& state) {
  benchUpdates(state, render::kPageBots, [](render::Game& g) { g.updateBotsMenu(); });
}
BENCHMARK(BM_BotsPageUpdate)->Unit(benchmark::kMicrosecond);

void BM_BotsPageDraw(benchmark::State& state) {
  drawFrames(state, render::kPageBots, state.range(0) != 0,
             [](render::Game& g, const platform::Image& dst) { g.drawBotsMenu(dst); });
}
BENCHMARK(BM_BotsPageDraw)->Arg(0)->Arg(1)->ArgName("recorder")->Unit(benchmark::kMicrosecond);

// The items page alone on the recorder, then with the Gun popup open and a row hovered.
void BM_ItemsPageDraw(benchmark::State& state) {
  auto m = newMatch(render::kPageItems);
  if (!m) {
    state.SkipWithError("arena failed to start");
    return;
  }
  platform::Input in;
  platform::ScopedInput scope(&in);
  platform::Recorder rec;
  platform::ScopedRenderer rscope(&rec);
  platform::Image screen = platform::NewImage(1280, 720);
  if (state.range(0) == 1) {
    m->game->openDropdown = "Gun";
    in.OnCursor(472, 301);
    in.BeginTick();
  }
  m->game->drawItemsMenu(screen);  // icons painted once
  for (auto _ : state) {
    m->game->drawItemsMenu(screen);
    rec.Reset();
  }
}
BENCHMARK(BM_ItemsPageDraw)->Arg(0)->Arg(1)->ArgName("popup")->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
