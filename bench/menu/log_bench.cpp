// CPU cost of the pilot's log page with a log of the most entries the economy keeps (500): the
// page's update and its draw submission apart, and each chart alone (scoping, summing and
// drawing). The client is fed by hand over a pipe, since a match has no such log to show yet.
// Draw is submitted to the GPU renderer (under Xvfb, llvmpipe), or to the recorder without one.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "client/client.h"
#include "config/rules.h"
#include "platform/game.h"
#include "platform/input.h"
#include "platform/recorder.h"
#include "protocol/messages.h"
#include "render/game.h"
#include "render/menu/log_page.h"
#include "render/menu/menu.h"
#include "transport/pipe.h"

namespace {

constexpr int kMaxLog = 500;

// Newest first: kills of eight rivals, a death every third entry, a prize every twentieth; the
// older half from an earlier run.
std::vector<loadout::LogEntry> fullLog() {
  std::vector<loadout::LogEntry> log;
  int64_t credits = 2000;
  for (int i = 0; i < kMaxLog; i++) {
    loadout::LogEntry e;
    e.When = "20:" + std::to_string(10 + i / 60 % 50) + ":" + std::to_string(10 + i % 50);
    e.Session = i < kMaxLog / 2 ? 2 : 1;
    e.Victim = "Rival" + std::to_string(i % 8);
    if (i % 20 == 19) {
      e.Prize = true;
      e.Victim = "FREE-FOR-ALL";
      e.Money = 500;
    } else if (i % 3 == 2) {
      e.Death = true;
    } else {
      e.Money = 120;
      e.Exp = 25;
    }
    credits += e.Money;
    e.Credits = credits;
    log.push_back(e);
  }
  return log;
}

struct Rig {
  std::unique_ptr<transport::Conn> server;
  std::unique_ptr<client::Client> cl;
  std::unique_ptr<render::Game> game;

  bool send(const protocol::ServerMsg& m) {
    auto b = protocol::EncodeServerFor(m, false);
    return b.ok() && server->SendReliable(*b).ok();
  }
  void drain() {
    while (server->TryRecv()) {
    }
  }
};

std::unique_ptr<Rig> newRig(int64_t scope) {
  auto r = std::make_unique<Rig>();
  auto [a, b] = transport::NewPipe();
  r->server = std::move(b);
  auto made = client::New(std::shared_ptr<transport::Conn>(std::move(a)), "You");
  if (!made.ok()) return nullptr;
  r->cl = std::move(*made);
  protocol::JoinAck ack;
  ack.ShipID = 1;
  ack.Map.Width = ack.Map.Height = 4096;
  ack.Map.GridTile = 16;
  ack.Rules = config::BuiltinGame();
  loadout::Loadout lo;
  lo.HullType = "warbird";
  lo.Name = "Warbird";
  ack.Loadouts.push_back(lo);
  ack.State.Money = 9000;
  ack.State.OwnedHulls = {"warbird"};
  ack.State.PilotLog = fullLog();
  loadout::ShipState own;
  own.ID = 1;
  ack.State.Ships = {own};
  snapshot::World w;
  snapshot::Ship s;
  s.ID = 1;
  s.Pilot = "You";
  s.HullType = "warbird";
  s.Alive = true;
  s.Pos = {1000, 1000};
  s.Energy = s.Stats.MaxEnergy = 1000;
  w.Ships.push_back(s);
  if (!r->send({.Kind = protocol::ServerJoinAck, .JoinAck = std::make_shared<protocol::JoinAck>(ack)})) return nullptr;
  if (!r->send({.Kind = protocol::ServerSnapshot, .Snapshot = std::make_shared<snapshot::World>(w)})) return nullptr;
  r->cl->Poll();
  if (!r->cl->Ready() || r->cl->PilotLog().size() != kMaxLog) return nullptr;
  r->game = render::Game::New(r->cl.get(), nullptr);
  r->game->muted = true;
  r->game->menuOpen = true;
  r->game->menuPage = render::kPageLog;
  r->game->logScope = scope;
  return r;
}

// The screen drawn on: the GPU when a display is there, else the recorder; the cursor rests at
// (x, y) for the chart's read-out.
struct target {
  base::Result<std::unique_ptr<platform::OffscreenContext>> ctx = platform::OffscreenContext::New();
  platform::Recorder rec;
  std::unique_ptr<platform::ScopedRenderer> rscope;
  platform::Input in;
  platform::ScopedInput iscope{&in};
  platform::Image screen;

  target(double x, double y) {
    if (!ctx.ok()) rscope = std::make_unique<platform::ScopedRenderer>(&rec);
    screen = platform::NewImage(1280, 720);
    in.OnCursor(x, y);
    in.BeginTick();
  }
  void finish(benchmark::State& state) {
    state.SetLabel(ctx.ok() ? "gpu" : "recorder");
    if (ctx.ok()) (void)screen.ReadPixels();  // the queued GPU work finishes outside the timing
  }
};

// The page's own input (tabs, focus ring, wheel and drag over the scoped log), with the cursor
// resting on the list so the wheel test runs.
void BM_LogPageUpdate(benchmark::State& state) {
  auto r = newRig(state.range(0));
  if (!r) {
    state.SkipWithError("client did not join");
    return;
  }
  platform::Input in;
  platform::ScopedInput scope(&in);
  in.OnCursor(640, 500);
  for (auto _ : state) {
    in.OnScroll(0, 1);
    in.BeginTick();
    r->game->updateLogMenu();
  }
}
BENCHMARK(BM_LogPageUpdate)->Arg(0)->Arg(2)->ArgName("scope")->Unit(benchmark::kMicrosecond);

// The page's draw submission on the credits chart, with the cursor on the chart for its read-out.
void BM_LogPageDraw(benchmark::State& state) {
  auto r = newRig(state.range(0));
  if (!r) {
    state.SkipWithError("client did not join");
    return;
  }
  r->game->logChart = 1;
  target t(640, 330);
  for (int i = 0; i < 5; i++) r->game->drawLogMenu(t.screen);  // glyphs made once
  for (auto _ : state) {
    r->game->drawLogMenu(t.screen);
    t.rec.Reset();
  }
  t.finish(state);
}
BENCHMARK(BM_LogPageDraw)->Arg(0)->Arg(2)->ArgName("scope")->Unit(benchmark::kMicrosecond);

// One chart of the whole log: scope, derive, draw (the credits and ratio charts with their
// read-out under the cursor).
void BM_LogChart(benchmark::State& state) {
  const std::vector<loadout::LogEntry> log = fullLog();
  target t(400, 330);
  const platform::Rect area{284, 244, 996, 430};
  const int64_t chart = state.range(0);
  for (auto _ : state) {
    const std::vector<loadout::LogEntry> scoped = render::scopedLog(log, 2);
    const ui::logStats st = render::deriveLogStats(scoped);
    render::drawLogChart(t.screen, area, chart, st, scoped);
    t.rec.Reset();
  }
  t.finish(state);
}
BENCHMARK(BM_LogChart)->DenseRange(0, 3)->ArgName("chart")->Unit(benchmark::kMicrosecond);

}  // namespace
