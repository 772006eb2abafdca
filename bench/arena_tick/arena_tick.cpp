// One host tick that sends a snapshot: 32 bots, 32 TCP-style sessions, one encode per session.
// Compression runs on each TCP connection's writer thread in play, so the sink here leaves it
// out of the tick; BM_HostTickCompressInline adds it back to show what the writer threads carry.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "protocol/envelope.h"
#include "protocol/messages.h"
#include "server/arena.h"
#include "transport/pipe.h"

namespace {

struct sink : transport::Conn {
  bool compress = false;
  size_t bytes = 0;
  size_t snapshots = 0;
  void Close() override {}
  bool IsClosed() override { return false; }
  base::Status SendReliable(std::span<const uint8_t> m) override {
    bytes += m.size();
    return base::Ok();
  }
  base::Status SendUnreliable(std::span<const uint8_t> m) override {
    bytes += m.size();
    snapshots++;
    return base::Ok();
  }
  base::Status SendFinished(transport::Delivery d, std::vector<uint8_t> m,
                            transport::FinishFn finish) override {
    if (compress && finish && !finish(m)) return base::Ok();
    return d == transport::Delivery::Reliable ? SendReliable(m) : SendUnreliable(m);
  }
  std::optional<std::vector<uint8_t>> TryRecv() override { return std::nullopt; }
};

std::vector<uint8_t> join(const std::string& name) {
  protocol::ClientMsg m;
  m.Kind = protocol::ClientJoin;
  m.Join = std::make_shared<protocol::JoinReq>(protocol::JoinReq{name, ""});
  return *protocol::EncodeClient(m);
}

struct host {
  std::unique_ptr<server::Arena> a;
  std::vector<sink*> sinks;

  explicit host(bool compress) {
    server::Config c;
    c.PlayerShip = "warbird";
    c.BotShips = {"javelin", "spider", "shark"};
    c.Seed = 5;
    a = server::NewArena(c).value();
    // 29 more bots, copies of the named three on their own freqs.
    for (int i = 0; i < 29; i++) {
      sim::Ship b = *a->world.Ships[1 + i % 3];
      b.ID = 0;
      b.Pilot = "Bot" + std::to_string(i);
      b.Freq = 10 + i;
      b.Pos = a->world.SpawnPoint(b.Stats.Radius);
      sim::Ship& s = a->world.AddShip(std::move(b));
      a->lm.captureBase(s);
      a->lm.Recompute(s);
    }
    // The host's own client joins first and takes the player ship; 32 remote sessions follow.
    auto [client, end] = transport::NewPipe();
    a->Attach(std::move(end));
    (void)client->SendReliable(join("host"));
    a->Tick(0);
    while (client->TryRecv()) {
    }
    for (int i = 0; i < 32; i++) {
      auto s = std::make_unique<sink>();
      s->compress = compress;
      sinks.push_back(s.get());
      a->Attach(std::move(s));
    }
    a->Tick(0);
    // Sessions join through their messages; the sinks take them from a side queue.
    for (size_t i = 0; i < a->sessions.size(); i++) {
      server::session& s = a->sessions[i];
      if (s.joined) continue;
      a->bindShip(s, "pilot" + std::to_string(i), "");
      s.joined = true;
      s.sendAck = true;
    }
    a->Tick(0);
    for (int i = 0; i < 240; i++) a->Tick(1.0 / 120);  // let the match get going
    for (sink* s : sinks) s->bytes = s->snapshots = 0;
    hostClient = std::move(client);
  }
  std::unique_ptr<transport::Conn> hostClient;
};

void run(benchmark::State& state, bool compress) {
  host h(compress);
  for (auto _ : state) {
    h.a->Tick(1.0 / 120);
    while (h.hostClient->TryRecv()) {
    }
  }
  size_t bytes = 0, snaps = 0;
  for (sink* s : h.sinks) {
    bytes += s->bytes;
    snaps += s->snapshots;
  }
  state.counters["ships"] = static_cast<double>(h.a->world.Ships.size());
  state.counters["bytes/snapshot/client"] =
      snaps ? static_cast<double>(bytes) / static_cast<double>(snaps) : 0;
}

void BM_HostTick(benchmark::State& state) { run(state, false); }
void BM_HostTickCompressInline(benchmark::State& state) { run(state, true); }

BENCHMARK(BM_HostTick)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HostTickCompressInline)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
