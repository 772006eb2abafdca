// Events of snapshots dropped unsent reach the client with the snapshot that replaces them.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "protocol/messages_wire.h"
#include "protocol/snapshot_merge_testing.h"
#include "server/testing.h"

namespace server {
namespace {

using namespace testing;
using protocol::testing::marked;
using protocol::testing::markedIn;
using Bytes = std::vector<uint8_t>;

// A plain socket to the host with a small receive window, so the host's writer stalls soon after
// it stops reading.
int smallWindowClient(const std::string& addr) {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  int window = 4096;
  setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &window, sizeof window);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(static_cast<uint16_t>(std::stoi(addr.substr(addr.rfind(':') + 1))));
  inet_pton(AF_INET, "127.0.0.1", &sa.sin_addr);
  EXPECT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa), 0);
  return fd;
}

// Up to n bytes of fd into out; false after a second of silence or at its close.
bool readFull(int fd, uint8_t* out, size_t n) {
  pollfd pf{fd, POLLIN, 0};
  while (n > 0) {
    if (poll(&pf, 1, 1000) != 1) return false;
    ssize_t k = recv(fd, out, n, 0);
    if (k <= 0) return false;
    out += k;
    n -= static_cast<size_t>(k);
  }
  return true;
}

// The next whole message on fd, decoded; none after a second of silence.
std::optional<protocol::ServerMsg> readMsg(int fd) {
  uint8_t head[4];
  if (!readFull(fd, head, 4)) return std::nullopt;
  Bytes body((size_t{head[0]} << 24) | (size_t{head[1]} << 16) | (size_t{head[2]} << 8) | head[3]);
  if (!readFull(fd, body.data(), body.size())) return std::nullopt;
  auto m = protocol::DecodeServer(body);
  EXPECT_TRUE(m.ok()) << m.error().Text();
  if (!m.ok()) return std::nullopt;
  return std::move(*m);
}

// A client that stops reading for a moment falls behind by more snapshots than its connection
// keeps; once it reads again it has every event of those dropped meanwhile, once each, in order.
TEST(SnapshotMerge, AStalledReaderGetsEveryEventOnce) {
  auto a = build(baseConfig());
  ASSERT_NE(a, nullptr);
  tcpHost host(*a);
  const int fd = smallWindowClient(host.addr());
  Bytes join = joinMsg("p");
  const uint32_t n = static_cast<uint32_t>(join.size());
  join.insert(join.begin(), {static_cast<uint8_t>(n >> 24), static_cast<uint8_t>(n >> 16),
                             static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(n)});
  ASSERT_EQ(send(fd, join.data(), join.size(), MSG_NOSIGNAL), static_cast<ssize_t>(join.size()));
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  while (a->sessions.empty() || !a->sessions[0].joined) {
    ASSERT_LT(std::chrono::steady_clock::now(), until) << "no join";
    a->Tick(1.0 / 60);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // Events that compress poorly fill the socket's buffers in a few dozen snapshots: two names as
  // long as a server message may carry.
  uint64_t x = 88172645463325252ull;
  std::string filler(protocol::kServerLimits.text, ' ');
  int64_t events = 0;
  auto noise = [&] {
    for (char& c : filler) {
      x ^= x << 13, x ^= x >> 7, x ^= x << 17;
      c = static_cast<char>('a' + x % 26);
    }
    return filler;
  };
  auto tick = [&] {
    sim::Event e = marked(++events);
    e.Killer = noise();
    e.Victim = noise();
    a->pending.push_back(e);
    a->Tick(1.0 / 60);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  };
  // Stalled: the oldest message unsent has waited far longer than a busy writer makes it.
  while (a->sessions[0].conn->SendBehind() < std::chrono::milliseconds(100)) {
    ASSERT_LT(events, 3000) << "the writer never stalled";
    tick();
  }
  // A writer that was only kept off the processor for 100 ms looks stalled too: it then writes
  // what the socket still takes (a few snapshots) before it truly stalls, and most of these must
  // still be dropped.
  constexpr int kStalledTicks = 60;
  for (int i = 0; i < kStalledTicks; i++) tick();
  ASSERT_EQ(a->sessions.size(), 1u);
  int window = 8 << 20;  // what the host buffered is read at once
  setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &window, sizeof window);
  std::vector<int64_t> got;
  int snapshots = 0;
  while (got.empty() || got.back() < events) {
    std::optional<protocol::ServerMsg> m = readMsg(fd);
    ASSERT_TRUE(m.has_value()) << got.size() << " of " << events << " events";
    if (m->Kind != protocol::ServerSnapshot) continue;
    snapshots++;
    for (int64_t e : markedIn(*m)) got.push_back(e);
  }
  std::vector<int64_t> every(static_cast<size_t>(events));
  for (size_t i = 0; i < every.size(); i++) every[i] = static_cast<int64_t>(i) + 1;
  EXPECT_EQ(got, every);
  EXPECT_LT(snapshots, events - kStalledTicks / 2);  // the stall dropped most of the last ones
  close(fd);
}

}  // namespace
}  // namespace server
