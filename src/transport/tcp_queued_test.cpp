// How long what a TCP connection sent waits unacknowledged beyond its link's round trip: nothing
// while the peer's system takes everything in, growing while it takes nothing, and nothing again
// once it has taken in what waited.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "transport/tcp.h"
#include "transport/testing.h"

namespace transport {
namespace queued_test {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// Waits (20 s at most, doing step meanwhile) until done holds.
template <typename Done, typename Step>
bool waitFor(Done done, Step step) {
  for (const auto end = Clock::now() + 20s; Clock::now() < end;) {
    if (done()) return true;
    step();
    std::this_thread::sleep_for(2ms);
  }
  return done();
}

TEST(TcpQueued, GrowsWhileThePeerTakesNothingInAndIsNothingOnceItHas) {
  std::string addr;
  const int lfd = testing::RawListen(addr, 4096);
  auto dialed = Dial(addr);
  ASSERT_TRUE(dialed.ok());
  std::unique_ptr<Conn> conn = std::move(*dialed);
  const int peer = accept(lfd, nullptr, nullptr);
  ASSERT_GE(peer, 0);
  const std::vector<uint8_t> msg(1000, 'U');

  // A peer whose system takes it in: nothing waits.
  ASSERT_TRUE(conn->SendUnreliable(msg).ok());
  EXPECT_TRUE(waitFor([&] { return conn->QueuedFor() == 0ns; }, [] {}));

  // Its receive buffer full, the peer's system takes nothing more: what waits ages.
  EXPECT_TRUE(waitFor([&] { return conn->QueuedFor() > 200ms; }, [&] { (void)conn->SendUnreliable(msg); }));

  // Read to the end: what waited is taken in, and nothing waits any more.
  std::vector<uint8_t> buf(1 << 16);
  EXPECT_TRUE(waitFor([&] { return conn->QueuedFor() == 0ns; },
                      [&] { (void)recv(peer, buf.data(), buf.size(), MSG_DONTWAIT); }));
  close(peer);
  close(lfd);
}

}  // namespace
}  // namespace queued_test
}  // namespace transport
