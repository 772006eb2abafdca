// What a TCP connection has read, counted as it arrives: a frame still arriving counts byte by
// byte, before it is whole, and so does a header in parts.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <thread>
#include <vector>

#include "transport/tcp.h"
#include "transport/testing.h"

namespace transport {
namespace arrival_test {
namespace {

using Bytes = std::vector<uint8_t>;
using Clock = std::chrono::steady_clock;

// Polls (5 s at most) until done.
bool within(const std::function<bool()>& done) {
  const auto until = Clock::now() + std::chrono::seconds(5);
  while (!done()) {
    if (Clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

void put(int fd, const Bytes& b) { ASSERT_EQ(send(fd, b.data(), b.size(), MSG_NOSIGNAL), static_cast<ssize_t>(b.size())); }

TEST(TcpArrival, AFrameStillArrivingCountsAsItsBytesCome) {
  auto listener = Listen("127.0.0.1:0");
  ASSERT_TRUE(listener.ok());
  const int fd = testing::RawConnect((*listener)->Addr());
  auto accepted = (*listener)->Accept();
  ASSERT_TRUE(accepted.ok());
  Conn& s = **accepted;

  Arrived a = s.Arrival();
  EXPECT_EQ(a.Bytes, 0u);
  EXPECT_EQ(a.At, Clock::time_point());
  EXPECT_EQ(a.FrameLen, 0u);

  // The header of a frame of 100,000 bytes, and the first 1,000 of them.
  constexpr uint32_t kLen = 100'000;
  const Clock::time_point before = Clock::now();
  put(fd, {0, 0x01, 0x86, 0xA0});
  put(fd, Bytes(1000, 7));
  ASSERT_TRUE(within([&] { return s.Arrival().FrameHave == 1000; })) << s.Arrival().FrameHave;
  a = s.Arrival();
  EXPECT_EQ(a.Bytes, 4u + 1000u);
  EXPECT_EQ(a.FrameLen, kLen);
  EXPECT_GE(a.At, before);
  EXPECT_LE(a.At, Clock::now());
  EXPECT_EQ(s.TryRecv(), std::nullopt);

  // More of it, later: counted, and noted as arriving then.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  const Clock::time_point later = Clock::now();
  put(fd, Bytes(30'000, 7));
  ASSERT_TRUE(within([&] { return s.Arrival().FrameHave == 31'000; })) << s.Arrival().FrameHave;
  a = s.Arrival();
  EXPECT_EQ(a.Bytes, 4u + 31'000u);
  EXPECT_EQ(a.FrameLen, kLen);
  EXPECT_GE(a.At, later);
  EXPECT_EQ(s.TryRecv(), std::nullopt);

  // The rest, and half the header of the next: the frame is whole, the header counts.
  Bytes rest(kLen - 31'000, 7);
  rest.insert(rest.end(), {0, 0});
  put(fd, rest);
  std::optional<Bytes> got;
  ASSERT_TRUE(within([&] { return (got = s.TryRecv()).has_value(); }));
  EXPECT_EQ(got->size(), kLen);
  ASSERT_TRUE(within([&] { return s.Arrival().Bytes == 4u + kLen + 2u; })) << s.Arrival().Bytes;
  a = s.Arrival();
  EXPECT_EQ(a.FrameLen, 0u);
  EXPECT_EQ(a.FrameHave, 0u);

  // The header's other half and one byte of a body of 2: under way again.
  put(fd, {0, 2, 9});
  ASSERT_TRUE(within([&] { return s.Arrival().FrameHave == 1; }));
  a = s.Arrival();
  EXPECT_EQ(a.Bytes, 4u + kLen + 5u);
  EXPECT_EQ(a.FrameLen, 2u);
  EXPECT_FALSE(s.IsClosed());
  close(fd);
}

}  // namespace
}  // namespace arrival_test
}  // namespace transport
