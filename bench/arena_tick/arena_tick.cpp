// One host tick that sends a snapshot: 32 bots, 32 TCP-style sessions. The snapshot is encoded
// and compressed once per tick and spliced per session; the writer threads compress only the
// other messages, which BM_HostTickCompressInline adds back into the tick. snapshot_bytes_shared
// and snapshot_bytes_whole compare the last snapshot as sent with it compressed whole.
// BM_HostSecondTCP plays whole seconds on loopback with 32 real TCP sessions and reports the CPU
// of the tick and of the sessions' writer threads per second of play. Targets: the two together
// under 25 % of one core, every client getting 60 snapshots a second (snapshots_per_s_per_client),
// and memory flat while it plays (rss_growth_kib well under 16 MiB).
#include <benchmark/benchmark.h>
#include <dirent.h>

#include <atomic>
#include <chrono>
#include <ctime>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <thread>

#include "protocol/envelope.h"
#include "protocol/messages.h"
#include "server/arena.h"
#include "transport/pipe.h"
#include "transport/tcp.h"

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

// 32 bots: the named three and 29 copies of them on freqs of their own.
std::unique_ptr<server::Arena> busyArena() {
  server::Config c;
  c.PlayerShip = "warbird";
  c.BotShips = {"javelin", "spider", "shark"};
  c.Seed = 5;
  c.SnapshotHz = 60;
  auto a = server::NewArena(c).value();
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
  return a;
}

struct host {
  std::unique_ptr<server::Arena> a = busyArena();
  std::vector<sink*> sinks;

  explicit host(bool compress) {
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
  // The last snapshot for one session: compressed from the shared parts as sent, and compressed
  // whole, as its own message alone would be.
  std::vector<uint8_t> shared, whole;
  h.a->frames.wireFor(1234, shared);
  h.a->frames.plainFor(1234, whole);
  (void)protocol::CompressEnvelope(whole);
  state.counters["snapshot_bytes_shared"] = static_cast<double>(shared.size());
  state.counters["snapshot_bytes_whole"] = static_cast<double>(whole.size());
  state.counters["bytes/snapshot/client"] =
      snaps ? static_cast<double>(bytes) / static_cast<double>(snaps) : 0;
}

void BM_HostTick(benchmark::State& state) { run(state, false); }
void BM_HostTickCompressInline(benchmark::State& state) { run(state, true); }

BENCHMARK(BM_HostTick)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HostTickCompressInline)->Unit(benchmark::kMillisecond);

using clk = std::chrono::steady_clock;

// Nanoseconds on a CPU of each of this process's threads with the given name.
std::vector<std::pair<int, uint64_t>> threadTimes(const std::string& name) {
  std::vector<std::pair<int, uint64_t>> out;
  DIR* d = opendir("/proc/self/task");
  if (d == nullptr) return out;
  while (dirent* e = readdir(d)) {
    if (e->d_name[0] == '.') continue;
    const std::string dir = std::string("/proc/self/task/") + e->d_name;
    std::string comm;
    std::getline(std::ifstream(dir + "/comm"), comm);
    if (comm != name) continue;
    uint64_t ns = 0;
    std::ifstream(dir + "/schedstat") >> ns;
    out.push_back({std::stoi(e->d_name), ns});
  }
  closedir(d);
  return out;
}

uint64_t sumOf(const std::vector<std::pair<int, uint64_t>>& times, const std::set<int>& tids) {
  uint64_t sum = 0;
  for (auto [tid, ns] : times)
    if (tids.count(tid)) sum += ns;
  return sum;
}

long residentKiB() {
  std::ifstream f("/proc/self/statm");
  long pages = 0, resident = 0;
  f >> pages >> resident;
  return resident * 4;
}

uint64_t threadCPU() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return uint64_t(ts.tv_sec) * 1'000'000'000u + uint64_t(ts.tv_nsec);
}

// One iteration is one second of play at 120 ticks a second, paced in real time, with 32 TCP
// clients on loopback that send an input every tick and take in everything the host sends.
void BM_HostSecondTCP(benchmark::State& state) {
  std::unique_ptr<server::Arena> a = busyArena();
  auto [hostClient, end] = transport::NewPipe();
  a->Attach(std::move(end));
  (void)hostClient->SendReliable(join("host"));
  a->Tick(0);

  auto ln = transport::Listen("127.0.0.1:0", server::kClientFrames);
  if (!ln.ok()) {
    state.SkipWithError(ln.error().Text().c_str());
    return;
  }
  // The clients connect before any is accepted, so the writers that exist now are theirs.
  constexpr int kClients = 32;
  std::vector<std::unique_ptr<transport::Conn>> clients;
  for (int i = 0; i < kClients; i++) {
    auto c = transport::Dial((*ln)->Addr());
    if (!c.ok()) {
      state.SkipWithError(c.error().Text().c_str());
      return;
    }
    (void)(*c)->SendReliable(join("c" + std::to_string(i)));
    clients.push_back(std::move(*c));
  }
  std::set<int> clientWriters;
  for (auto [tid, ns] : threadTimes("tcp-writer")) clientWriters.insert(tid);
  for (int i = 0; i < kClients; i++) {
    auto c = (*ln)->Accept();
    if (!c.ok()) {
      state.SkipWithError(c.error().Text().c_str());
      return;
    }
    a->Attach(std::move(*c));
  }
  std::set<int> hostWriters;
  for (auto [tid, ns] : threadTimes("tcp-writer"))
    if (!clientWriters.count(tid)) hostWriters.insert(tid);

  // The clients' side on a thread of its own: an input every tick, every message taken.
  std::atomic<bool> stop{false};
  std::atomic<uint64_t> snapshotBytes{0}, snapshots{0};
  std::thread driver([&] {
    protocol::ClientMsg m;
    m.Kind = protocol::ClientInput;
    m.Input = std::make_shared<protocol::InputMsg>(protocol::InputMsg{1, {.Thrust = true}});
    const std::vector<uint8_t> input = *protocol::EncodeClient(m);
    auto next = clk::now();
    while (!stop) {
      for (auto& c : clients) {
        (void)c->SendUnreliable(input);
        while (auto raw = c->TryRecv()) {
          // The envelope's flag byte says compressed; snapshots are the large messages.
          if (raw->size() > 4000) {
            snapshots++;
            snapshotBytes += raw->size();
          }
        }
      }
      next += std::chrono::microseconds(8333);
      std::this_thread::sleep_until(next);
    }
  });

  uint64_t tickNs = 0;
  auto play = [&](double seconds, bool measure) {
    const auto start = clk::now();
    auto next = start;
    for (int i = 0; i < int(seconds * 120); i++) {
      next += std::chrono::microseconds(8333);
      std::this_thread::sleep_until(next);
      const uint64_t t0 = threadCPU();
      a->Tick(1.0 / 120);
      if (measure) tickNs += threadCPU() - t0;
      while (hostClient->TryRecv()) {
      }
    }
  };
  play(2, false);  // joins, then the match gets going
  snapshots = 0;
  snapshotBytes = 0;
  const uint64_t writersBefore = sumOf(threadTimes("tcp-writer"), hostWriters);
  const long memBefore = residentKiB();
  int64_t seconds = 0;
  for (auto _ : state) {
    play(1, true);
    seconds++;
  }
  const uint64_t writerNs = sumOf(threadTimes("tcp-writer"), hostWriters) - writersBefore;
  const long memAfter = residentKiB();
  stop = true;
  driver.join();

  const double perSecond = 1.0 / double(std::max<int64_t>(seconds, 1));
  state.counters["tick_ms_per_s"] = double(tickNs) / 1e6 * perSecond;
  state.counters["writers_ms_per_s"] = double(writerNs) / 1e6 * perSecond;
  state.counters["total_pct_core"] = double(tickNs + writerNs) / 1e7 * perSecond;
  state.counters["snapshots_per_s_per_client"] = double(snapshots.load()) * perSecond / kClients;
  state.counters["wire_bytes_per_snapshot"] =
      snapshots ? double(snapshotBytes.load()) / double(snapshots.load()) : 0;
  state.counters["sessions"] = double(a->sessions.size());
  state.counters["rss_growth_kib"] = double(memAfter - memBefore);
}
BENCHMARK(BM_HostSecondTCP)->Iterations(5)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
