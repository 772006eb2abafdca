// A peer that reads, but more slowly than it is sent to: it is sent the newest unreliable message
// next, behind the few KiB the kernel holds, and how late it is shown what it is sent can be
// told. The peer is a plain socket with a small receive window and a real link's segments, read
// only when the test says.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "transport/tcp.h"
#include "transport/testing.h"

namespace transport {
namespace slow_reader_test {
namespace {

using Bytes = std::vector<uint8_t>;
using Clock = std::chrono::steady_clock;

bool Within(std::chrono::seconds limit, const std::function<bool()>& done) {
  const auto until = Clock::now() + limit;
  while (!done()) {
    if (Clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

struct slowPeer {
  int lfd = -1, peer = -1;
  std::unique_ptr<Conn> conn;
  size_t got = 0;  // bytes read so far

  slowPeer() {
    std::string addr;
    lfd = testing::RawListen(addr, 4096);
    const int segment = 1460;  // loopback's 64 KiB segments would keep a window this small shut
    (void)setsockopt(lfd, IPPROTO_TCP, TCP_MAXSEG, &segment, sizeof segment);
    auto c = Dial(addr);
    EXPECT_TRUE(c.ok());
    if (c.ok()) conn = std::move(*c);
    peer = accept(lfd, nullptr, nullptr);
  }
  ~slowPeer() {
    if (conn) conn->Close();
    conn.reset();
    close(peer);
    close(lfd);
  }
  bool readFull(uint8_t* p, size_t n) {
    pollfd pf{peer, POLLIN, 0};
    while (n > 0) {
      if (poll(&pf, 1, 2000) != 1) return false;
      const ssize_t k = recv(peer, p, n, 0);
      if (k <= 0) return false;
      p += k;
      n -= static_cast<size_t>(k);
      got += static_cast<size_t>(k);
    }
    return true;
  }
  // Takes in at most n bytes that have come, without waiting: how many.
  size_t nibble(size_t n) {
    std::vector<uint8_t> b(n);
    const ssize_t k = recv(peer, b.data(), n, MSG_DONTWAIT);
    if (k <= 0) return 0;
    got += static_cast<size_t>(k);
    return static_cast<size_t>(k);
  }
  // The next frame's body; empty when none came within two seconds.
  Bytes frame() {
    uint8_t head[4];
    if (!readFull(head, 4)) return {};
    Bytes b((size_t{head[0]} << 24) | (size_t{head[1]} << 16) | (size_t{head[2]} << 8) | head[3]);
    return readFull(b.data(), b.size()) ? b : Bytes{};
  }
};

// A replaceable message: 'S', its number, the events it carries (non-zero bytes), then padding;
// merging puts the events of the dropped ones before the newer one's own.
bool MergeCarried(std::span<const Bytes> dropped, Bytes& next) {
  Bytes events;
  for (const Bytes& d : dropped) {
    for (size_t i = 2; i < d.size() && d[i] != 0; i++) events.push_back(d[i]);
  }
  next.insert(next.begin() + 2, events.begin(), events.end());
  return true;
}

Bytes Replaceable(uint8_t n, size_t size) {
  Bytes m(size, 0);
  m[0] = 'S';
  m[1] = n;
  m[2] = n;
  return m;
}

// Sent to faster than it reads (a message every 5 ms, as a host's ticks send, while it reads
// nothing), the peer then reads a few KiB the kernel took before the newest message, which
// carries the events of every one dropped, once each and in order; reliable messages all arrive,
// in their order. Handing everything to the kernel would put all of them before the newest.
TEST(TcpSlowReader, APeerThatCannotKeepUpIsSentTheNewestNextBehindAFewKiB) {
  slowPeer p;
  ASSERT_TRUE(p.conn);
  constexpr uint8_t kSent = 60;
  constexpr size_t kSize = 2000;
  auto next = Clock::now();
  for (uint8_t i = 1; i <= kSent; i++) {
    ASSERT_TRUE(p.conn->SendReplaceable(Replaceable(i, kSize), &MergeCarried).ok());
    if (i % 10 == 0) {
      ASSERT_TRUE(p.conn->SendReliable(Bytes{'R', i}).ok());
    }
    next += std::chrono::milliseconds(5);
    std::this_thread::sleep_until(next);
  }
  std::string reliable, shown;
  Bytes events;
  size_t before = 0;  // bytes read before the newest
  while (reliable.find(std::to_string(kSent) + " ") == std::string::npos || shown.find(std::to_string(kSent) + " ") == std::string::npos) {
    const size_t at = p.got;
    const Bytes m = p.frame();
    ASSERT_FALSE(m.empty()) << "after " << shown << "/ " << reliable;
    if (m[0] == 'R') {
      reliable += std::to_string(m[1]) + " ";
      continue;
    }
    shown += std::to_string(m[1]) + " ";
    if (m[1] == kSent) before = at;
    for (size_t i = 2; i < m.size() && m[i] != 0; i++) events.push_back(m[i]);
  }
  EXPECT_EQ(reliable, "10 20 30 40 50 60 ");
  EXPECT_TRUE(shown.ends_with(" 60 ")) << shown;
  EXPECT_LT(before, 32u << 10) << shown;
  Bytes every(kSent);
  for (uint8_t i = 0; i < kSent; i++) every[i] = static_cast<uint8_t>(i + 1);
  EXPECT_EQ(events, every) << shown;
  EXPECT_FALSE(p.conn->IsClosed());
}

// How late the peer is shown what it is sent: nothing while nothing waits; growing while what it
// was sent waits for it, and after it caught up, counted from what it took in last, not from the
// start; nothing once it has taken in nothing for a while, since then it has stopped (the oldest
// unsent message's wait tells); nothing again once it has read everything. Each state is kept up
// by the test (a host sending a message a tick to a peer that takes in a few bytes at a time) and
// waited for, so a loaded machine only makes the waits longer.
TEST(TcpSlowReader, HowLateThePeerIsShownFollowsWhatItsSystemTakesIn) {
  slowPeer p;
  ASSERT_TRUE(p.conn);
  Conn& conn = *p.conn;
  EXPECT_EQ(conn.ShownBehind(), std::chrono::nanoseconds(0));
  uint8_t sent = 0;
  // Sends a message and takes in a few bytes, until done says so; false when that took too long.
  auto trickle = [&](const std::function<bool()>& done) {
    return Within(std::chrono::seconds(60), [&] {
      EXPECT_TRUE(conn.SendReplaceable(Replaceable(++sent, 4000), &MergeCarried).ok());
      p.nibble(32);
      return done();
    });
  };
  // The peer reads everything, until nothing waits for it.
  auto drain = [&] {
    return Within(std::chrono::seconds(60), [&] {
      while (p.nibble(64 << 10) > 0) {
      }
      return conn.ShownBehind() == std::chrono::nanoseconds(0) && conn.SendBehind() == std::chrono::nanoseconds(0);
    });
  };
  const Clock::time_point start = Clock::now();
  EXPECT_TRUE(trickle([&] {
    return conn.ShownBehind() >= std::chrono::milliseconds(100) && Clock::now() - start >= std::chrono::milliseconds(300);
  }));
  // Stopped: it takes in nothing more.
  EXPECT_TRUE(Within(std::chrono::seconds(60), [&] {
    return conn.ShownBehind() == std::chrono::nanoseconds(0) && conn.SendBehind() >= std::chrono::seconds(1);
  }));
  EXPECT_TRUE(drain());
  // Behind again, by what waits since it caught up: the first 300 ms are long gone.
  std::chrono::nanoseconds behind{0};
  EXPECT_TRUE(trickle([&] { return (behind = conn.ShownBehind()) > std::chrono::nanoseconds(0); }));
  EXPECT_LT(behind, Clock::now() - start - std::chrono::milliseconds(200));
  EXPECT_TRUE(drain());
}

// How long the peer has kept what it is sent waiting counts from its last progress: one that takes
// a long message (a big map's join answer) steadily, however long it has waited whole, is never
// far behind; one that stops is behind by the time since its system last acknowledged a byte.
TEST(TcpSlowReader, APeerTakingALongMessageSteadilyIsNotBehindAndOneThatStopsIs) {
  slowPeer p;
  ASSERT_TRUE(p.conn);
  Conn& conn = *p.conn;
  ASSERT_TRUE(conn.SendReliable(Bytes(4u << 20, 'R')).ok());
  // 8 KiB every 20 ms for 2.5 s: some 1 MB of it, far from all.
  const auto start = Clock::now();
  std::chrono::nanoseconds most{0};
  Bytes chunk(8u << 10);
  while (Clock::now() - start < std::chrono::milliseconds(2500)) {
    ASSERT_TRUE(p.readFull(chunk.data(), chunk.size()));
    most = std::max(most, conn.SendBehind());
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_LT(most, std::chrono::milliseconds(750));
  EXPECT_GT(conn.SendBehind(), std::chrono::nanoseconds(0));  // it still waits
  const auto stopped = Clock::now();
  EXPECT_TRUE(Within(std::chrono::seconds(10), [&] { return conn.SendBehind() >= std::chrono::seconds(1); }));
  EXPECT_GE(Clock::now() - stopped, std::chrono::milliseconds(900));
}

// A refusal may be closed on once the peer's system has it: not while any of a reliable message
// waits unsent or unacknowledged (a peer that reads nothing keeps most of a large one out), nor
// for a newer snapshot held back behind it; once the peer has read, at once.
TEST(TcpSlowReader, AReliableMessageIsTakenOnceThePeersSystemAcknowledgedIt) {
  slowPeer p;
  ASSERT_TRUE(p.conn);
  Conn& conn = *p.conn;
  EXPECT_TRUE(Within(std::chrono::seconds(10), [&] { return conn.ReliableTaken(); }));  // nothing sent
  constexpr size_t kSize = 256u << 10;
  ASSERT_TRUE(conn.SendReliable(Bytes(kSize, 'R')).ok());
  for (uint8_t i = 1; i <= 3; i++) ASSERT_TRUE(conn.SendReplaceable(Replaceable(i, 2000), &MergeCarried).ok());
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_FALSE(conn.ReliableTaken());
  Bytes m = p.frame();
  EXPECT_EQ(m.size(), kSize);
  EXPECT_TRUE(Within(std::chrono::seconds(10), [&] { return conn.ReliableTaken(); }));
  // A snapshot still waiting does not keep the refusal from counting as taken, nor follow it
  // lost: it comes next.
  m = p.frame();
  ASSERT_FALSE(m.empty());
  EXPECT_EQ(m[0], 'S');
  conn.Close();
  EXPECT_FALSE(conn.ReliableTaken());
}

}  // namespace
}  // namespace slow_reader_test
}  // namespace transport
