// The kills a remote client hands its game, against a server on loopback that sends them in ways
// that drop or reorder snapshots on the way: each snapshot holds one kill, its killer named by its
// tick, and the tool checks that every kill comes once and in tick order. The client is the real
// one over TCP; the server writes from a thread of its own (on the cores --server-cores names).
// The client is polled and drained 120 times a second on this thread, with the given work an
// update on top (to fall behind as a busy game does), or, with --screen, it plays the real play
// screen in the platform's frame loop, drawing every frame (run under xvfb-run).
//
//     ./kill_order_bench [--screen] [--server-cores 2-7] MODE [seconds, 60] ...
//     burst [seconds] [events, 2000] [snapshots a burst, 200] [ms between, 2000] [work ms, 4]
//     pairs [seconds]     two big snapshots in one write, every 400 ms
//     triples [seconds]   three big snapshots in one write, every 800 ms
//     overtaken [seconds] a big snapshot and a small newer one in one write, every 400 ms
//     mid [seconds]       20 snapshots of 42 KB on the wire (57 KB of stream) in one write, every second
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sched.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "common/cores.h"
#include "common/remote_flood.h"
#include "render/effects/event_budget.h"
#include "render/update_util.h"

namespace {

using remoteflood::Bytes;
using remoteflood::Clock;

// A big snapshot's projectiles: about 690 KB on the wire.
constexpr int kBigBullets = 19000;
// A mid one's: 42 KB on the wire, 57 KB of stream, short enough for the inbox to drop unread.
constexpr int kMidBullets = 1090;

// A snapshot of the tick: its kill first, then shots, and projectiles that do not compress.
Bytes snapshotOf(uint64_t tick, int shots, int bullets) {
  snapshot::World w;
  w.Tick = tick;
  w.Ships = {remoteflood::ship(remoteflood::kOwnShip, remoteflood::kOwnX)};
  w.Events.push_back({.Type = sim::EventKill, .Killer = "K" + std::to_string(tick), .Victim = "V"});
  // Shots around the own ship, told apart by their level, as client_burst_bench sends them.
  for (int i = 0; i < shots; i++) {
    w.Events.push_back({.Type = sim::EventFire,
                        .Pos = {remoteflood::kOwnX + static_cast<double>(i % 100) * 10, remoteflood::kOwnY},
                        .Vel = {static_cast<double>(i % 7) * 30, static_cast<double>(i % 2) * 20},
                        .Level = static_cast<int64_t>(tick)});
  }
  uint64_t r = tick * 6364136223846793005u + 1442695040888963407u;
  auto next = [&r] {
    r = r * 6364136223846793005u + 1442695040888963407u;
    return static_cast<double>(r >> 11) / 9007199254740992.0;
  };
  for (int i = 0; i < bullets; i++) {
    snapshot::Bullet b;
    b.ID = static_cast<uint64_t>(i) + 1;
    b.OwnerID = 1;
    b.Pos = {next() * 4000, next() * 4000};
    b.Vel = {next() * 600 - 300, next() * 600 - 300};
    w.Bullets.push_back(b);
  }
  return remoteflood::encodeSnapshot(w);
}

// What the server sends: a write of the given snapshots every so often, for the given time.
struct Schedule {
  std::string what;
  std::chrono::milliseconds every{400};
  int writes = 0;
  std::function<Bytes(uint64_t& tick)> write;  // the next write, numbering its snapshots on from tick
};

struct Link {
  int lfd = -1, fd = -1;
  std::unique_ptr<client::Client> c;
  std::atomic<bool> stop{false};
  std::thread reader;

  bool open() {
    lfd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (bind(lfd, reinterpret_cast<sockaddr*>(&a), len) != 0 || listen(lfd, 1) != 0) return false;
    getsockname(lfd, reinterpret_cast<sockaddr*>(&a), &len);
    auto conn = transport::Dial("127.0.0.1:" + std::to_string(ntohs(a.sin_port)));
    if (!conn.ok()) return false;
    fd = accept(lfd, nullptr, nullptr);
    int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    auto made = client::New(std::move(*conn), "You");
    if (!made.ok()) return false;
    c = std::move(*made);
    reader = std::thread([this] {  // what the client sends is read and dropped
      uint8_t buf[65536];
      while (!stop) {
        pollfd q{fd, POLLIN, 0};
        if (poll(&q, 1, 50) == 1 && recv(fd, buf, sizeof buf, 0) <= 0) return;
      }
    });
    remoteflood::sendAll(fd, remoteflood::joinAck());
    for (int i = 0; i < 500 && !c->Ready(); i++) {
      c->Poll();
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return c->Ready();
  }
  ~Link() {
    stop = true;
    if (reader.joinable()) reader.join();
    c.reset();
    if (fd >= 0) close(fd);
    if (lfd >= 0) close(lfd);
  }
};

// Kills seen, by tick, in the order they came.
struct Kills {
  std::vector<uint64_t> seen;
  void count(const std::vector<sim::Event>& events) {
    for (const sim::Event& e : events) {
      if (e.Type == sim::EventKill) seen.push_back(std::strtoull(e.Killer.c_str() + 1, nullptr, 10));
    }
  }
};

// How the client plays: updates until the time has passed. Says when the client counted the
// server as lost, if it did.
struct Player {
  Link& l;
  Kills& k;
  Clock::time_point start = Clock::now();
  bool lost = false;
  void noteLost() {
    if (lost || l.c->Lost().empty()) return;
    lost = true;
    std::printf("  lost after %.1f s: %s\n", std::chrono::duration<double>(Clock::now() - start).count(),
                l.c->Lost().c_str());
  }
};

// Polls at 120 a second, with the work on top.
void playBare(Player& p, Clock::duration d, std::chrono::microseconds work) {
  const auto until = p.start + d;
  auto next = p.start;
  while (Clock::now() < until) {
    p.l.c->Poll();
    p.k.count(p.l.c->DrainEvents());
    p.noteLost();
    const auto busy = Clock::now() + work;
    while (Clock::now() < busy) {
    }
    next += std::chrono::microseconds(8333);
    std::this_thread::sleep_until(next);
  }
}

// The play screen in the frame loop, drawing every frame. Each update is the screen's own
// (Game::advance), its refresh's drain of the client's events counted on the way to the same
// reactions processEvents gives them.
struct screenLoop final : platform::Game {
  render::Game& g;
  Player& p;
  Clock::time_point until;
  long updates = 0, frames = 0;
  double longestMs = 0;
  screenLoop(render::Game& game, Player& pl, Clock::duration d) : g(game), p(pl), until(pl.start + d) {}

  void reactAsTheScreenDoes(std::vector<sim::Event>& events) {
    auto isKill = [](const sim::Event& e) { return e.Type == sim::EventKill; };
    const size_t kills = static_cast<size_t>(std::count_if(events.begin(), events.end(), isKill));
    client::KeepEvents(events, kills + render::kEventBudget - std::min(kills, render::kEventBudget - render::kOtherEventShare));
    size_t kill = 0;
    for (const sim::Event& e : events) {
      if (isKill(e) && kill++ + render::Game::kFeedLines < kills) {
        g.rewardOrDeath(e);
        continue;
      }
      g.reactTo(e);
    }
  }
  base::Status Update() override {
    if (Clock::now() >= until) return platform::Termination();
    const auto t = Clock::now();
    client::Client& c = *p.l.c;
    g.tickInput = sim::Input{};
    c.Poll();
    p.noteLost();
    c.Interpolate();
    c.SmoothPredicted(render::detail::kDt);
    std::vector<sim::Event> events = c.DrainEvents();
    p.k.count(events);
    reactAsTheScreenDoes(events);
    g.drainChat();
    g.drainResults();
    g.updateBulletTrails();
    g.emitExhaust();
    g.emitBombTrails();
    g.updateThrustTimers();
    g.updateEngineSounds();
    g.ageCosmetics(render::detail::kDt);
    updates++;
    longestMs = std::max(longestMs, std::chrono::duration<double, std::milli>(Clock::now() - t).count());
    return base::Ok();
  }
  void Draw(const platform::Image& screen) override {
    frames++;
    g.Draw(screen);
  }
  platform::Size Layout(int w, int h) override { return g.Layout(w, h); }
};

void playScreen(Player& p, Clock::duration d) {
  client::Client& c = *p.l.c;
  c.SetInterpDelay(std::chrono::milliseconds(100));
  auto game = render::Game::New(&c, nullptr);
  platform::SetWindowSize(1280, 720);
  platform::SetTPS(120);
  screenLoop loop(*game, p, d);
  const base::Status st = platform::RunGame(loop);
  if (!st.ok()) std::printf("  frame loop: %s\n", st.error().Text().c_str());
  const double s = std::chrono::duration<double>(Clock::now() - p.start).count();
  std::printf("  play screen: %.0f updates a second, %.0f frames a second, longest update %.0f ms\n",
              static_cast<double>(loop.updates) / s, static_cast<double>(loop.frames) / s, loop.longestMs);
}

struct Options {
  bool screen = false;
  std::string serverCores;
};

int run(const Schedule& s, const Options& o, std::chrono::microseconds work) {
  Link l;
  if (!l.open()) return 2;
  std::printf("%s%s\n", s.what.c_str(), o.screen ? ", the play screen drawing" : "");
  std::fflush(stdout);
  std::atomic<uint64_t> sent{0};
  std::thread server([&] {
    cpu_set_t cores;
    if (benchcommon::ParseCores(o.serverCores, cores)) (void)sched_setaffinity(0, sizeof cores, &cores);
    uint64_t tick = 0;
    Bytes w = s.write(tick);
    const size_t first = size_t(w[0]) << 24 | size_t(w[1]) << 16 | size_t(w[2]) << 8 | w[3];
    std::printf("  the first write: %zu bytes; its first snapshot %zu on the wire, %zu of stream\n", w.size(), first,
                client::StreamLength(std::span(w).subspan(4, first), 64u << 20));
    std::fflush(stdout);
    auto at = Clock::now();
    for (int i = 0; i < s.writes; i++) {
      if (!remoteflood::sendAll(l.fd, w)) return;
      sent = tick;
      if (i + 1 < s.writes) w = s.write(tick);
      at += s.every;
      std::this_thread::sleep_until(at);
    }
  });
  Kills k;
  Player p{l, k};
  const auto d = s.every * s.writes + std::chrono::seconds(2);
  if (o.screen) {
    playScreen(p, d);
  } else {
    playBare(p, d, work);
  }
  server.join();
  const uint64_t n = sent;
  std::vector<int> times(n + 1);
  size_t dup = 0, late = 0, missing = 0;
  uint64_t last = 0;
  for (uint64_t t : k.seen) {
    if (t == 0 || t > n) continue;
    dup += times[t]++ > 0;
    late += t < last;
    last = std::max(last, t);
  }
  std::string firstMissing;
  for (uint64_t t = 1; t <= n; t++) {
    if (times[t] != 0) continue;
    if (missing++ < 8) firstMissing += " " + std::to_string(t);
  }
  std::printf("  kills sent %llu, shown %zu: %zu missing%s%s, %zu twice, %zu out of order; lost: \"%s\"\n",
              static_cast<unsigned long long>(n), k.seen.size(), missing, missing ? " (first:" : "",
              missing ? (firstMissing + ")").c_str() : "", dup, late, l.c->Lost().c_str());
  return missing == 0 && dup == 0 && late == 0 && k.seen.size() == n ? 0 : 1;
}

// Writes of the given snapshots, made as the server goes.
Schedule rounds(std::string what, std::chrono::milliseconds every, int seconds, std::vector<int> bullets, int shots = 0) {
  Schedule s{.what = std::move(what), .every = every, .writes = static_cast<int>(seconds * 1000 / every.count()), .write = {}};
  s.write = [bullets = std::move(bullets), shots](uint64_t& tick) {
    Bytes w;
    for (int b : bullets) {
      const Bytes one = snapshotOf(++tick, shots, b);
      w.insert(w.end(), one.begin(), one.end());
    }
    return w;
  };
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  std::vector<std::string> args;
  for (int i = 1; i < argc; i++) {
    const std::string a = argv[i];
    if (a == "--screen") o.screen = true;
    else if (a == "--server-cores" && i + 1 < argc) o.serverCores = argv[++i];
    else args.push_back(a);
  }
  const std::string mode = args.empty() ? "burst" : args[0];
  auto arg = [&](size_t i, int dflt) { return args.size() > i ? std::atoi(args[i].c_str()) : dflt; };
  const int seconds = arg(1, 60);
  if (mode == "burst") {
    const int events = arg(2, 2000), perBurst = arg(3, 200), everyMs = arg(4, 2000), workMs = arg(5, 4);
    Schedule s = rounds("burst: " + std::to_string(perBurst) + " snapshots x " + std::to_string(events) +
                            " events in one write every " + std::to_string(everyMs) + " ms",
                        std::chrono::milliseconds(everyMs), seconds, std::vector<int>(static_cast<size_t>(perBurst), 0),
                        events - 1);
    return run(s, o, std::chrono::milliseconds(o.screen ? 0 : workMs));
  }
  using std::chrono::milliseconds;
  if (mode == "pairs") return run(rounds("pairs: two big snapshots in one write", milliseconds(400), seconds, {kBigBullets, kBigBullets}), o, {});
  if (mode == "triples") {
    return run(rounds("triples: three big snapshots in one write", milliseconds(800), seconds, {kBigBullets, kBigBullets, kBigBullets}), o, {});
  }
  if (mode == "overtaken") return run(rounds("overtaken: a big snapshot, then a small one, in one write", milliseconds(400), seconds, {kBigBullets, 0}), o, {});
  if (mode == "mid") {
    return run(rounds("mid: 20 snapshots of 42 KB in one write", milliseconds(1000), seconds, std::vector<int>(20, kMidBullets)), o, {});
  }
  std::fprintf(stderr, "usage: kill_order_bench [--screen] [--server-cores LIST] burst|pairs|triples|overtaken|mid [seconds] [...]\n");
  return 2;
}
