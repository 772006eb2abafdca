// Reliable messages sent while unreliable ones are held back for a peer that reads slowly: the
// held ones may go, the reliable ones never do.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "transport/tcp.h"
#include "transport/testing.h"

namespace transport {
namespace held_reliable_test {
namespace {

using Bytes = std::vector<uint8_t>;
using Clock = std::chrono::steady_clock;

// Frames read off a byte stream as it comes: 'R' and a two-byte number for a reliable message,
// 'U' for an unreliable one.
struct frameReader {
  Bytes pending;
  std::vector<int> reliable;
  size_t unreliable = 0;
  bool broken = false;

  void take(const uint8_t* p, size_t n) {
    pending.insert(pending.end(), p, p + n);
    size_t at = 0;
    while (pending.size() - at >= 4) {
      const size_t len = (size_t{pending[at]} << 24) | (size_t{pending[at + 1]} << 16) |
                         (size_t{pending[at + 2]} << 8) | pending[at + 3];
      if (pending.size() - at - 4 < len) break;
      const uint8_t* body = pending.data() + at + 4;
      if (len == 3 && body[0] == 'R') {
        reliable.push_back(body[1] << 8 | body[2]);
      } else if (len > 0 && body[0] == 'U') {
        unreliable++;
      } else {
        broken = true;
      }
      at += 4 + len;
    }
    pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(at));
  }
};

// A peer reading 2 KiB every 10 ms is sent 2 KB unreliable messages every 5 ms, twice what it
// reads, so they are held back and dropped for newer ones; every third message meanwhile is a
// reliable one. Each of those arrives once, in its order, and the connection stays open.
TEST(TcpHeldReliable, ReliableMessagesSentWhileOthersAreHeldBackAllArriveOnceInOrder) {
  std::string addr;
  const int lfd = testing::RawListen(addr, 4096);
  const int segment = 1460;  // loopback's 64 KiB segments would keep a window this small shut
  (void)setsockopt(lfd, IPPROTO_TCP, TCP_MAXSEG, &segment, sizeof segment);
  auto dialed = Dial(addr);
  ASSERT_TRUE(dialed.ok());
  std::unique_ptr<Conn> conn = std::move(*dialed);
  const int peer = accept(lfd, nullptr, nullptr);
  ASSERT_GE(peer, 0);

  constexpr int kReliable = 100;
  frameReader got;
  std::atomic<bool> sent{false};
  std::thread reader([&] {
    uint8_t buf[2048];
    const auto deadline = Clock::now() + std::chrono::seconds(20);
    while (Clock::now() < deadline && !(sent && static_cast<int>(got.reliable.size()) >= kReliable)) {
      pollfd pf{peer, POLLIN, 0};
      if (poll(&pf, 1, 0) == 1) {
        const ssize_t k = recv(peer, buf, sizeof buf, 0);
        if (k <= 0) break;
        got.take(buf, static_cast<size_t>(k));
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  });

  auto next = Clock::now();
  Bytes unreliable(2000, 0);
  unreliable[0] = 'U';
  bool queued = true;  // the reader is joined before anything is asserted
  for (int n = 1; n <= kReliable && queued; n++) {
    for (int k = 0; k < 2; k++) {
      queued = queued && conn->SendUnreliable(unreliable).ok();
      next += std::chrono::milliseconds(5);
      std::this_thread::sleep_until(next);
    }
    queued = queued && conn->SendReliable(Bytes{'R', static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(n)}).ok();
    next += std::chrono::milliseconds(5);
    std::this_thread::sleep_until(next);
  }
  sent = true;
  reader.join();

  EXPECT_TRUE(queued);
  EXPECT_FALSE(got.broken);
  std::vector<int> every(kReliable);
  for (int n = 0; n < kReliable; n++) every[n] = n + 1;
  EXPECT_EQ(got.reliable, every);
  EXPECT_LT(got.unreliable, size_t{2 * kReliable}) << "nothing was held back and dropped";
  EXPECT_FALSE(conn->IsClosed());
  conn->Close();
  close(peer);
  close(lfd);
}

}  // namespace
}  // namespace held_reliable_test
}  // namespace transport
