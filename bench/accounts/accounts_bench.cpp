// A LAN host with 10,000 stored pilots whose remote sessions leave: one alone, then 64 at once.
// Every leave writes the accounts file; the writer thread does it, so no tick may take more than
// 2 ms for it. Reported: the longest tick from the leave until the file is written, among the
// ticks that send no snapshot, and beside it the longest that sends one to all 64 sessions.
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

#include "protocol/messages.h"
#include "server/arena.h"

namespace {

using clk = std::chrono::steady_clock;

// A remote peer without a socket: it joins with its token, takes nothing, and leaves on demand.
struct peer : transport::Conn {
  bool closed = false;
  std::optional<std::vector<uint8_t>> hello;
  void Close() override { closed = true; }
  bool IsClosed() override { return closed; }
  base::Status SendReliable(std::span<const uint8_t>) override { return base::Ok(); }
  base::Status SendUnreliable(std::span<const uint8_t>) override { return base::Ok(); }
  // Compression belongs to the writer threads of real connections: left out of the tick here.
  base::Status SendFinished(transport::Delivery, std::vector<uint8_t>, transport::FinishFn) override {
    return base::Ok();
  }
  std::optional<std::vector<uint8_t>> TryRecv() override { return std::exchange(hello, std::nullopt); }
};

std::vector<uint8_t> join(const std::string& name, const std::string& token) {
  protocol::ClientMsg m;
  m.Kind = protocol::ClientJoin;
  m.Join = std::make_shared<protocol::JoinReq>(protocol::JoinReq{name, token});
  return *protocol::EncodeClient(m);
}

std::string tokenOf(int i) { return "pilot-token-" + std::to_string(i); }

// A pilot with some history, as a regular's record would have.
loadout::PilotSave veteran(int i) {
  loadout::PilotSave p;
  p.Money = 1000 + i;
  p.Exp = 50 * i;
  p.Hull = "javelin";
  p.OwnedHulls = {"warbird", "javelin"};
  p.Loadouts["warbird"] = {{"Gun", "Pea Shooter"}, {"Bomb", "Impact Bomb"}};
  p.Loadouts["javelin"] = {{"Gun", "Pea Shooter"}, {"Engine", "Asgard Engine"}};
  for (int k = 0; k < 20; k++) {
    loadout::LogEntry e;
    e.When = "2026-01-02 03:04:05";
    e.Victim = "Vega";
    e.Money = 40;
    e.Exp = 3;
    p.PilotLog.push_back(e);
  }
  return p;
}

struct hostWithPilots {
  std::string dir;
  std::unique_ptr<server::Arena> a;
  std::vector<peer*> peers;

  explicit hostWithPilots(int sessions) {
    char tmpl[] = "/tmp/vexal-accounts-bench-XXXXXX";
    dir = ::mkdtemp(tmpl);
    const std::string path = dir + "/host-accounts.json";
    {
      server::accountStore st = server::newAccountStore(path);
      for (int i = 0; i < 10000; i++) st.put(tokenOf(i), veteran(i));
      st.flush(true);
      (void)st.settle();
    }
    server::Config c;
    c.PlayerShip = "warbird";
    c.BotShips = {"javelin", "spider", "shark"};
    c.Seed = 5;
    c.SnapshotHz = 60;
    c.AccountsPath = path;
    a = server::NewArena(c).value();
    // The host's own client takes the player ship; the regulars come back with their tokens.
    auto own = std::make_unique<peer>();
    own->hello = join("host", "");
    a->Attach(std::move(own));
    a->Tick(0);
    for (int i = 0; i < sessions; i++) {
      auto p = std::make_unique<peer>();
      p->hello = join("pilot" + std::to_string(i), tokenOf(i));
      peers.push_back(p.get());
      a->Attach(std::move(p));
    }
    a->Tick(0);
    for (int i = 0; i < 240; i++) a->Tick(1.0 / 120);
    (void)a->accounts->settle();
  }
  ~hostWithPilots() {
    a.reset();
    std::filesystem::remove_all(dir);
  }

  // The longest ticks from the leave of n sessions until their pilots are on disk: of the ticks
  // that send no snapshot (the leave lands in one of them) and of those that do. Encoding a
  // snapshot for every session costs the same with or without accounts, so the quiet ticks show
  // what the leaves cost.
  struct ticks {
    double leaving = 0;  // the tick that takes the leaves in
    double quiet = 0;
    double snapping = 0;
  };
  ticks leave(size_t n) {
    if (nextTickSnaps()) a->Tick(1.0 / 120);
    for (size_t i = 0; i < n && i < peers.size(); i++) peers[i]->closed = true;
    ticks t;
    for (int i = 0; i < 600; i++) {
      double& longest = nextTickSnaps() ? t.snapping : t.quiet;
      const auto t0 = clk::now();
      a->Tick(1.0 / 120);
      const double took = std::chrono::duration<double>(clk::now() - t0).count();
      longest = std::max(longest, took);
      if (i == 0) t.leaving = took;
    }
    (void)a->accounts->settle();
    return t;
  }
  bool nextTickSnaps() const { return a->snapAccum + 1.0 / 120 >= a->snapInterval; }
};

void run(benchmark::State& state, size_t leaving) {
  double quiet = 0, snapping = 0, leavingTick = 0;
  // Manual time: each iteration counts its longest quiet tick only, not the host's set-up.
  for (auto _ : state) {
    hostWithPilots h(64);
    const auto t = h.leave(leaving);
    state.SetIterationTime(t.quiet);
    quiet = std::max(quiet, t.quiet);
    snapping = std::max(snapping, t.snapping);
    leavingTick = std::max(leavingTick, t.leaving);
  }
  state.counters["leave_tick_ms"] = leavingTick * 1e3;
  state.counters["longest_tick_ms"] = quiet * 1e3;
  state.counters["longest_snapshot_tick_ms"] = snapping * 1e3;
  state.counters["stored_pilots"] = 10000;
}

// The same host with nobody leaving: what the ticks cost anyway.
void BM_NoLeave(benchmark::State& state) { run(state, 0); }
void BM_OneLeave(benchmark::State& state) { run(state, 1); }
void BM_SixtyFourLeaveAtOnce(benchmark::State& state) { run(state, 64); }

BENCHMARK(BM_NoLeave)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OneLeave)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SixtyFourLeaveAtOnce)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
