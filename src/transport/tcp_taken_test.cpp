// What the peer's system has taken in of what a TCP connection sent: the bytes it acknowledged,
// a long message's counted as they come, and the unreliable messages among them.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <thread>
#include <vector>

#include "transport/tcp.h"
#include "transport/testing.h"

namespace transport {
namespace taken_test {
namespace {

using Clock = std::chrono::steady_clock;

bool Soon(const std::function<bool()>& done) {
  const auto until = Clock::now() + std::chrono::seconds(10);
  while (!done()) {
    if (Clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// Reads n bytes from fd, waiting at most two seconds for each part.
bool ReadBytes(int fd, size_t n) {
  std::vector<uint8_t> b(64 << 10);
  pollfd pf{fd, POLLIN, 0};
  while (n > 0) {
    if (poll(&pf, 1, 2000) != 1) return false;
    const ssize_t k = recv(fd, b.data(), std::min(n, b.size()), 0);
    if (k <= 0) return false;
    n -= static_cast<size_t>(k);
  }
  return true;
}

TEST(TcpTaken, CountsWhatThePeersSystemAcknowledgedAsItComes) {
  std::string addr;
  const int lfd = testing::RawListen(addr, 4096);
  auto c = Dial(addr);
  ASSERT_TRUE(c.ok());
  Conn& conn = **c;
  const int peer = accept(lfd, nullptr, nullptr);
  ASSERT_GE(peer, 0);
  EXPECT_EQ(conn.TakenIn().Bytes, 0u);
  // The view is larger than the peer's receive buffer, which its system acknowledges unread.
  constexpr size_t kLong = 1u << 20, kView = 64u << 10;
  ASSERT_TRUE(conn.SendReliable(std::vector<uint8_t>(kLong, 'R')).ok());
  ASSERT_TRUE(conn.SendUnreliable(std::vector<uint8_t>(kView, 'S')).ok());
  // Half the long message read: part of it counts, and no view has been shown.
  ASSERT_TRUE(ReadBytes(peer, kLong / 2));
  EXPECT_TRUE(Soon([&] { return conn.TakenIn().Bytes >= kLong / 4; }));
  EXPECT_LT(conn.TakenIn().Bytes, kLong);  // the link holds the rest
  EXPECT_EQ(conn.TakenIn().Shown, 0u);
  // The rest, then the view behind it.
  ASSERT_TRUE(ReadBytes(peer, 4 + kLong - kLong / 2));
  EXPECT_TRUE(Soon([&] { return conn.TakenIn().Bytes >= 4 + kLong; }));
  EXPECT_EQ(conn.TakenIn().Shown, 0u);
  ASSERT_TRUE(ReadBytes(peer, 4 + kView));
  EXPECT_TRUE(Soon([&] { return conn.TakenIn().Shown == 1; }));
  EXPECT_EQ(conn.TakenIn().Bytes, 8 + kLong + kView);
  conn.Close();
  close(peer);
  close(lfd);
}

}  // namespace
}  // namespace taken_test
}  // namespace transport
