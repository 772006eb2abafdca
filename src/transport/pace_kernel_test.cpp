// What the pace reads of a real socket: the kernel's shortest round trip stands for the link's
// own until the link has been let drain, not its smoothed one, which a full link's queue raises.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <thread>
#include <vector>

#include "transport/pace.h"
#include "transport/round_trip.h"
#include "transport/testing.h"

namespace transport {
namespace pace_kernel_test {
namespace {

using Clock = std::chrono::steady_clock;

bool info(int fd, tcp_info& ti) {
  socklen_t len = sizeof ti;
  return getsockopt(fd, IPPROTO_TCP, TCP_INFO, &ti, &len) == 0;
}

// The kernel's smoothed round trip is not its shortest (which the C library's tcp_info lacks).
bool shortestDiffers(int fd) {
  tcp_info ti{};
  const std::chrono::microseconds shortest = ShortestRoundTrip(fd);
  return info(fd, ti) && shortest.count() > 0 && std::chrono::microseconds(ti.tcpi_rtt) != shortest;
}

// Bytes the kernel holds unsent or unacknowledged.
int held(int fd) {
  int n = -1;
  return ioctl(fd, TIOCOUTQ, &n) == 0 ? n : -1;
}

TEST(PaceKernel, ALookReadsTheKernelsShortestRoundTrip) {
  std::string addr;
  const int lfd = testing::RawListen(addr);
  const int fd = testing::RawConnect(addr);
  const int peer = accept(lfd, nullptr, nullptr);
  ASSERT_GE(peer, 0);

  // Round trips that vary, until the smoothed one and the shortest differ (at most 2 s), and then
  // until everything is acknowledged: the kernel's measures stand still while nothing flies.
  const std::vector<uint8_t> out(20'000, 1);
  std::vector<uint8_t> in(out.size());
  const auto until = Clock::now() + std::chrono::seconds(2);
  for (int i = 0; Clock::now() < until; i++) {
    ASSERT_EQ(send(fd, out.data(), 1 + static_cast<size_t>(i) * 997 % out.size(), MSG_NOSIGNAL) > 0, true);
    std::this_thread::sleep_for(std::chrono::microseconds(100 * (i % 7)));
    while (recv(peer, in.data(), in.size(), MSG_DONTWAIT) > 0) {
    }
    if (i >= 20 && shortestDiffers(fd)) break;
  }
  ASSERT_TRUE(shortestDiffers(fd)) << "the smoothed round trip never left the shortest";
  while (held(fd) != 0 && Clock::now() < until + std::chrono::seconds(2)) {
    while (recv(peer, in.data(), in.size(), MSG_DONTWAIT) > 0) {
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_EQ(held(fd), 0);

  pace p;
  tcp_info before{}, after{};
  ASSERT_TRUE(info(fd, before));
  const std::chrono::microseconds shortest = ShortestRoundTrip(fd);
  ASSERT_TRUE(p.look(fd, Clock::now()));
  ASSERT_TRUE(info(fd, after));
  ASSERT_EQ(ShortestRoundTrip(fd), shortest);
  ASSERT_EQ(before.tcpi_rtt, after.tcpi_rtt);
  EXPECT_EQ(p.inFlight(), 0u);
  EXPECT_EQ(p.roundTrip(), shortest) << "smoothed " << after.tcpi_rtt << " us, shortest " << shortest.count()
                                     << " us";
  close(peer);
  close(fd);
  close(lfd);
}

// A socket that is not TCP tells nothing of a link: the look says so, and the link is unbounded.
TEST(PaceKernel, ALookAtASocketThatIsNotTcpFails) {
  int sv[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
  pace p;
  EXPECT_FALSE(p.look(sv[0], Clock::now()));
  close(sv[0]);
  close(sv[1]);
}

}  // namespace
}  // namespace pace_kernel_test
}  // namespace transport
