// Refusals over real TCP on loopback: a burst of joins over the player limit, each answered with
// its reject before the host closes the connection.
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "server/testing.h"
#include "transport/testing.h"

namespace server {
namespace {

using namespace testing;

std::vector<uint8_t> framed(const std::vector<uint8_t>& msg) {
  const uint32_t n = static_cast<uint32_t>(msg.size());
  std::vector<uint8_t> b(4 + msg.size());
  for (int i = 0; i < 4; i++) b[static_cast<size_t>(i)] = static_cast<uint8_t>(n >> (24 - 8 * i));
  std::copy(msg.begin(), msg.end(), b.begin() + 4);
  return b;
}

// One refused client: what it read until its first whole frame or the end of the stream.
struct refused {
  int fd = -1;
  std::vector<uint8_t> got;
  bool over = false;    // a whole frame came, or the stream ended
  bool framed = false;  // the first thing that came was a whole frame

  void poll() {
    uint8_t buf[4096];
    for (;;) {
      const ssize_t k = recv(fd, buf, sizeof buf, MSG_DONTWAIT);
      if (k == 0) {
        over = true;
        return;
      }
      if (k < 0) return;  // nothing more for now (or reset: the end comes next)
      got.insert(got.end(), buf, buf + k);
      if (got.size() >= 4) {
        const size_t n = (size_t{got[0]} << 24) | (size_t{got[1]} << 16) | (size_t{got[2]} << 8) | got[3];
        if (got.size() >= 4 + n) {
          framed = over = true;
          return;
        }
      }
    }
  }
};

TEST(Refusals, EveryRefusedJoinReadsItsRejectBeforeTheClose) {
  Config cfg = baseConfig();
  cfg.MaxPlayers = 1;  // the host's own session fills it
  auto a = build(cfg);
  ASSERT_TRUE(a);
  pipeClient host(*a);
  host.send(joinMsg("host"));
  a->Tick(0);
  tcpHost tcp(*a);
  ASSERT_TRUE(tcp.ln);

  constexpr int kClients = 40;
  std::vector<refused> clients(kClients);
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
    for (refused& c : clients) {
      if (!c.over) c.poll();
      over += c.over;
    }
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  EXPECT_EQ(over, kClients);
  int rejected = 0;
  for (refused& c : clients) {
    if (c.framed) {
      std::vector<uint8_t> msg(c.got.begin() + 4, c.got.end());
      auto m = protocol::DecodeServer(msg);
      ASSERT_TRUE(m.ok());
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

}  // namespace
}  // namespace server
