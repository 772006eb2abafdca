// Refusals over real TCP on loopback: a burst of joins over the player limit, each answered with
// its reject before the host closes the connection; and joiners among many idle connections, each
// answered with its acknowledgement.
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <thread>

#include "base/format.h"
#include "base/testing.h"
#include "server/testing.h"
#include "transport/testing.h"

namespace server {
namespace {

using namespace testing;

TEST(Refusals, EveryRefusedJoinReadsItsRejectBeforeTheClose) {
  hostedArena full(1);
  ASSERT_TRUE(full.a);
  std::unique_ptr<Arena>& a = full.a;
  tcpHost tcp(*a);
  ASSERT_TRUE(tcp.ln);

  constexpr int kClients = 40;
  std::vector<reply> clients(kClients);
  for (int i = 0; i < kClients; i++) {
    clients[i].fd = transport::testing::RawConnect(tcp.addr());
    const std::vector<uint8_t> b = framed(joinMsg("c" + std::to_string(i)));
    ASSERT_EQ(send(clients[i].fd, b.data(), b.size(), MSG_NOSIGNAL), static_cast<ssize_t>(b.size()));
  }
  // Ticks back to back: each refused connection is reaped on the tick after its refusal.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  int over = 0;
  while (over < kClients && std::chrono::steady_clock::now() < until) {
    a->Tick(0);
    over = 0;
    for (reply& c : clients) {
      if (!c.over) c.poll();
      over += c.over;
    }
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  EXPECT_EQ(over, kClients);
  int rejected = 0;
  for (reply& c : clients) {
    if (auto m = c.first()) {
      EXPECT_EQ(m->Kind, protocol::ServerReject);
      if (m->Kind == protocol::ServerReject) {
        EXPECT_EQ(m->Reject->Reason, "server full");
      }
      rejected++;
    }
    close(c.fd);  // a refused client hangs up, and the host lets the connection go
  }
  EXPECT_EQ(rejected, kClients);
  const auto lingerUntil = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!a->closing.empty() && std::chrono::steady_clock::now() < lingerUntil) {
    a->Tick(0);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_TRUE(a->closing.empty());
}

// An attacker holding n connections that never complete a frame (sending nothing, or half a join),
// on a thread of its own: it reads what the host sends and dials again each connection the host
// closes, as fast as it can.
struct idleCrowd {
  std::string addr;
  std::vector<uint8_t> opening;  // sent on every new connection
  std::vector<int> fds;
  std::atomic<bool> stop{false};
  std::atomic<int> turnedAway{0};  // refusals the host sent it
  std::thread th;

  idleCrowd(std::string a, size_t n, std::vector<uint8_t> open) : addr(std::move(a)), opening(std::move(open)), fds(n, -1) {
    for (int& fd : fds) fd = dial();
    th = std::thread([this] { run(); });
  }
  ~idleCrowd() {
    stop = true;
    th.join();
    for (int fd : fds) {
      if (fd >= 0) close(fd);
    }
  }
  int dial() {
    int fd = transport::testing::RawConnect(addr);
    if (fd >= 0 && !opening.empty()) (void)send(fd, opening.data(), opening.size(), MSG_NOSIGNAL);
    return fd;
  }
  void run() {
    std::vector<pollfd> ps(fds.size());
    uint8_t buf[4096];
    while (!stop) {
      for (size_t i = 0; i < fds.size(); i++) ps[i] = {fds[i], POLLIN, 0};
      if (poll(ps.data(), ps.size(), 5) <= 0) continue;
      for (size_t i = 0; i < fds.size(); i++) {
        if (ps[i].revents == 0) continue;
        const ssize_t k = recv(fds[i], buf, sizeof buf, MSG_DONTWAIT);
        if (k > 0) turnedAway++;  // a refusal; the close comes next
        if (k > 0 || (k < 0 && errno == EAGAIN)) continue;
        close(fds[i]);
        fds[i] = dial();
      }
    }
  }
};

// Room for n attacking connections and the host's ends of them; false when the hard limit is too
// low.
bool fdsFor(size_t n) {
  rlimit r{};
  if (getrlimit(RLIMIT_NOFILE, &r) != 0) return false;
  const rlim_t want = 2 * n + 2 * kMaxLingering + 256;
  if (r.rlim_cur >= want) return true;
  if (r.rlim_max < want) return false;
  r.rlim_cur = r.rlim_max;
  return setrlimit(RLIMIT_NOFILE, &r) == 0;
}

// However many connections sit idle and come back as soon as they are closed, joiners that send
// their join at once are all answered with an acknowledgement.
TEST(Refusals, IdleConnectionsNeverCrowdOutAJoiner) {
  const std::vector<uint8_t> join = framed(joinMsg("x"));
  const std::vector<uint8_t> halfJoin(join.begin(), join.begin() + static_cast<long>(join.size() / 2));
  const struct {
    size_t idle;
    bool half;  // each attacking connection sends the first half of a join
  } rows[] = {{64, false}, {100, false}, {500, false}, {100, true}};
  for (const auto& row : rows) {
    SCOPED_TRACE(base::Sprintf("%d connections%s", row.idle, row.half ? " with half a join" : ""));
    if (!fdsFor(row.idle)) {
      // Under CI a row that cannot run fails, as a test that cannot run does (base/testing.h).
      if (base::testing::UnderCI()) ADD_FAILURE() << "the open-file limit is too low for this row (CI=true)";
      std::printf("skipped %zu idle connections: the open-file limit is too low\n", row.idle);
      continue;
    }
    auto a = build(baseConfig());
    ASSERT_TRUE(a);
    pipeClient host(*a);
    host.send(joinMsg("host"));
    a->Tick(0);
    tcpHost tcp(*a);
    ASSERT_TRUE(tcp.ln);
    // Ticks at the host's pace.
    auto tickFor = [&](auto done, std::chrono::milliseconds most) {
      const auto until = std::chrono::steady_clock::now() + most;
      while (!done() && std::chrono::steady_clock::now() < until) {
        a->Tick(1.0 / 120);
        std::this_thread::sleep_for(std::chrono::microseconds(8333));
      }
    };
    auto crowd = std::make_unique<idleCrowd>(tcp.addr(), row.idle, row.half ? halfJoin : std::vector<uint8_t>{});
    // The crowd is in: the waiting places are full, and past them the host turns some away.
    tickFor([&] { return a->sessions.size() > kMaxUnjoined; }, std::chrono::seconds(5));
    tickFor([] { return false; }, std::chrono::milliseconds(100));

    constexpr int kJoiners = 10;
    std::vector<reply> joiners(kJoiners);
    for (int i = 0; i < kJoiners; i++) {
      joiners[i].fd = transport::testing::RawConnect(tcp.addr());
      const std::vector<uint8_t> b = framed(joinMsg("j" + std::to_string(i)));
      ASSERT_EQ(send(joiners[i].fd, b.data(), b.size(), MSG_NOSIGNAL), static_cast<ssize_t>(b.size()));
    }
    tickFor([&] {
      int over = 0;
      for (reply& j : joiners) {
        if (!j.over) j.poll();
        over += j.over;
      }
      return over == kJoiners;
    }, std::chrono::seconds(10));
    int acks = 0;
    for (reply& j : joiners) {
      auto m = j.first();
      acks += m && m->Kind == protocol::ServerJoinAck;
      close(j.fd);
    }
    EXPECT_EQ(acks, kJoiners);
    if (row.idle > kMaxUnjoined) {
      EXPECT_GT(crowd->turnedAway.load(), 0);  // the crowd did more than fill the waiting places
    }
    crowd.reset();  // before the listener closes: it would dial in vain
    tcp.stop();
  }
}

// A burst of joins past the player limit: each is told "server full", and of the refusals only
// kMaxLingering wait for theirs to leave; past that bound the connections are closed at once.
TEST(Refusals, FullRefusalsWaitingToLeaveAreBounded) {
  hostedArena full(1);
  ASSERT_TRUE(full.a);
  std::unique_ptr<Arena>& a = full.a;
  std::vector<std::shared_ptr<fakeWire>> burst = attachJoiners(*a, kMaxLingering + 2, "c");
  // Adopted a few a tick: every joiner has had its turn once the last one has been answered.
  for (int t = 0; t < 64 && burst.back()->out.empty(); t++) a->Tick(0);
  for (size_t i = 0; i < burst.size(); i++) {
    auto got = decodeAll(burst[i]->out);
    ASSERT_EQ(got.size(), 1u) << i;
    ASSERT_EQ(got[0].Kind, protocol::ServerReject) << i;
    EXPECT_EQ(got[0].Reject->Reason, "server full") << i;
  }
  a->Tick(0);
  EXPECT_EQ(a->closing.size(), kMaxLingering);
  for (size_t i = 0; i < burst.size(); i++) EXPECT_EQ(closedBy(*a, *burst[i]), i >= kMaxLingering) << i;
  EXPECT_EQ(a->sessions.size(), 1u);
}

}  // namespace
}  // namespace server
