// The kills a remote client hands its game, against a server on loopback that sends them in ways
// that drop or reorder snapshots on the way: each snapshot holds one kill, its killer named by its
// tick, and the tool checks that every kill comes once and in tick order. The client is the real
// one over TCP, polled and drained 120 times a second on this thread (with the given work an
// update on top, to fall behind as a busy game does); the server writes from a thread of its own.
//
//     ./kill_order_bench burst [seconds, 60] [events, 2000] [snapshots a burst, 200] [ms between, 2000] [work ms, 4]
//     ./kill_order_bench pairs [rounds, 100]     two big snapshots in one write
//     ./kill_order_bench overtaken [rounds, 100] a big snapshot and a small newer one in one write
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "common/remote_flood.h"

namespace {

using remoteflood::Bytes;
using remoteflood::Clock;

// A snapshot of the tick: its kill first, then shots, and projectiles that do not compress (a
// big snapshot is about 690 KB on the wire).
Bytes snapshotOf(uint64_t tick, int shots, bool big) {
  snapshot::World w;
  w.Tick = tick;
  w.Ships = {remoteflood::ship(remoteflood::kOwnShip, remoteflood::kOwnX)};
  w.Events.push_back({.Type = sim::EventKill, .Killer = "K" + std::to_string(tick), .Victim = "V"});
  for (int i = 0; i < shots; i++) {
    w.Events.push_back({.Type = sim::EventFire, .Pos = {remoteflood::kOwnX + i % 100, remoteflood::kOwnY},
                        .Level = static_cast<int64_t>(tick)});
  }
  uint64_t r = tick * 6364136223846793005u + 1442695040888963407u;
  auto next = [&r] {
    r = r * 6364136223846793005u + 1442695040888963407u;
    return static_cast<double>(r >> 11) / 9007199254740992.0;
  };
  for (uint64_t i = 0; big && i < 19000; i++) {
    snapshot::Bullet b;
    b.ID = i + 1;
    b.OwnerID = 1;
    b.Pos = {next() * 4000, next() * 4000};
    b.Vel = {next() * 600 - 300, next() * 600 - 300};
    w.Bullets.push_back(b);
  }
  return remoteflood::encodeSnapshot(w);
}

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

// Kills seen, by tick, in the order they came; once and in order when each is the one after the last.
struct Kills {
  std::vector<uint64_t> seen;
  void take(client::Client& c) {
    for (const sim::Event& e : c.DrainEvents()) {
      if (e.Type == sim::EventKill) seen.push_back(std::strtoull(e.Killer.c_str() + 1, nullptr, 10));
    }
  }
};

// Polls at 120 a second, with the work on top, until the time has passed; says when the client
// counted the server as lost, if it did.
void play(Link& l, Kills& k, Clock::duration d, std::chrono::microseconds work) {
  const auto start = Clock::now(), until = start + d;
  auto next = start;
  bool lost = !l.c->Lost().empty();
  while (Clock::now() < until) {
    l.c->Poll();
    k.take(*l.c);
    if (!lost && !l.c->Lost().empty()) {
      lost = true;
      std::printf("  lost after %.1f s: %s\n", std::chrono::duration<double>(Clock::now() - start).count(),
                  l.c->Lost().c_str());
    }
    const auto busy = Clock::now() + work;
    while (Clock::now() < busy) {
    }
    next += std::chrono::microseconds(8333);
    std::this_thread::sleep_until(next);
  }
}

int burst(int seconds, int events, int perBurst, int everyMs, int workMs) {
  // Made before the join: a server that shows nothing for seconds after it is let go.
  std::vector<Bytes> writes;
  uint64_t tick = 0;
  const int bursts = seconds * 1000 / everyMs;
  for (int b = 0; b < bursts; b++) {
    Bytes w;
    for (int i = 0; i < perBurst; i++) {
      const Bytes s = snapshotOf(++tick, events - 1, false);
      w.insert(w.end(), s.begin(), s.end());
    }
    writes.push_back(std::move(w));
  }
  Link l;
  if (!l.open()) return 2;
  std::printf("burst: %d writes of %d snapshots x %d events (%zu bytes a write), every %d ms, %d ms of work an update\n",
              bursts, perBurst, events, writes[0].size(), everyMs, workMs);
  std::thread server([&] {
    auto at = Clock::now();
    for (const Bytes& w : writes) {
      if (!remoteflood::sendAll(l.fd, w)) return;
      at += std::chrono::milliseconds(everyMs);
      std::this_thread::sleep_until(at);
    }
  });
  Kills k;
  play(l, k, std::chrono::milliseconds(bursts * everyMs + 2000), std::chrono::milliseconds(workMs));
  server.join();
  size_t inOrder = 0;
  for (size_t i = 0; i < k.seen.size(); i++) inOrder += k.seen[i] == i + 1;
  std::printf("  kills sent %llu, shown %zu, each once and in order up to %zu; lost: \"%s\"\n",
              static_cast<unsigned long long>(tick), k.seen.size(), inOrder, l.c->Lost().c_str());
  return k.seen.size() == tick && inOrder == tick ? 0 : 1;
}

// Rounds of two snapshots in one write, the first big, the second big or small; a pair passes
// when both kills come, the older first.
int pairs(int rounds, bool secondBig) {
  Link l;
  if (!l.open()) return 2;
  Kills k;
  int good = 0;
  uint64_t tick = 0;
  size_t firstSize = 0, secondSize = 0;
  for (int r = 0; r < rounds; r++) {
    Bytes a = snapshotOf(++tick, 0, true), b = snapshotOf(++tick, 0, secondBig);
    firstSize = a.size();
    secondSize = b.size();
    a.insert(a.end(), b.begin(), b.end());
    const size_t before = k.seen.size();
    if (!remoteflood::sendAll(l.fd, a)) return 2;
    play(l, k, std::chrono::milliseconds(400), std::chrono::microseconds(0));
    good += k.seen.size() == before + 2 && k.seen[before] == tick - 1 && k.seen[before + 1] == tick;
  }
  std::printf("%s: %d of %d pairs with both kills in order (snapshots of %zu and %zu bytes); lost: \"%s\"\n",
              secondBig ? "pairs" : "overtaken", good, rounds, firstSize, secondSize, l.c->Lost().c_str());
  return good == rounds ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "burst";
  auto arg = [&](int i, int dflt) { return argc > i ? std::atoi(argv[i]) : dflt; };
  if (mode == "burst") return burst(arg(2, 60), arg(3, 2000), arg(4, 200), arg(5, 2000), arg(6, 4));
  if (mode == "pairs") return pairs(arg(2, 100), true);
  if (mode == "overtaken") return pairs(arg(2, 100), false);
  std::fprintf(stderr, "usage: kill_order_bench burst|pairs|overtaken [...]\n");
  return 2;
}
