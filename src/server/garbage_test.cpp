// Connections over real TCP on loopback whose first message is no join: they cannot be players,
// so the host refuses them as they come, before they wait their turn to be adopted, take a place
// among the connections waiting to join, or a turn to be read.
#include <poll.h>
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

// A raw client that sends msg framed as its first message.
int dialWith(const std::string& addr, const std::vector<uint8_t>& msg) {
  const int fd = transport::testing::RawConnect(addr);
  const std::vector<uint8_t> b = framed(msg);
  EXPECT_EQ(send(fd, b.data(), b.size(), MSG_NOSIGNAL), static_cast<ssize_t>(b.size()));
  return fd;
}

using Clock = std::chrono::steady_clock;

size_t waitingToBeAdopted(Arena& a) {
  std::lock_guard<std::mutex> lock(a.mu);
  return a.pendIn.size();
}

// Whatever it is, a first message that is no join closes the connection without a tick, and the
// next tick lets it go without making it a session.
TEST(Garbage, AConnectionThatOpensWithNoJoinIsClosedBeforeItTakesAPlace) {
  hostedArena h;
  ASSERT_TRUE(h.a);
  Arena& a = *h.a;
  tcpHost tcp(a);
  ASSERT_TRUE(tcp.ln);
  protocol::ClientMsg joinWithout;  // the join's kind without a join
  joinWithout.Kind = protocol::ClientJoin;
  const struct {
    const char* what;
    std::vector<uint8_t> first;
  } rows[] = {
      {"one undecodable byte", {0}},
      {"an input", inputMsg(1, {.Thrust = true})},
      {"a chat line", cmdMsg({.Kind = 18, .Text = "hi"})},
      {"a join without its record", encode(joinWithout)},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    const int fd = dialWith(tcp.addr(), row.first);
    EXPECT_TRUE(closedByHost(fd));
    // The close may come before the accepting thread has handed the connection over.
    const auto until = Clock::now() + std::chrono::seconds(10);
    while (waitingToBeAdopted(a) == 0 && Clock::now() < until) std::this_thread::yield();
    EXPECT_EQ(waitingToBeAdopted(a), 1u);
    a.Tick(0);
    EXPECT_EQ(a.sessions.size(), 1u);  // the host's own only
    EXPECT_EQ(waitingToBeAdopted(a), 0u);
    close(fd);
  }
}

// A joiner that comes behind many times the connections adopted in a tick, all of them garbage,
// is adopted in the first tick after it came, and answered.
TEST(Garbage, AJoinerBehindARainOfGarbageIsAdoptedAtTheNextTick) {
  hostedArena h;
  ASSERT_TRUE(h.a);
  Arena& a = *h.a;
  tcpHost tcp(a);
  ASSERT_TRUE(tcp.ln);
  constexpr size_t kGarbage = 8 * kAdoptPerTick;
  std::vector<int> garbage;
  for (size_t i = 0; i < kGarbage; i++) garbage.push_back(dialWith(tcp.addr(), {0, 1, 2}));
  int closed = 0;
  const auto until = Clock::now() + std::chrono::seconds(10);
  for (int fd : garbage) closed += closedByHost(fd, until);
  EXPECT_EQ(closed, static_cast<int>(kGarbage));
  const int joiner = dialWith(tcp.addr(), joinMsg("late"));
  while (waitingToBeAdopted(a) < kGarbage + 1 && Clock::now() < until + std::chrono::seconds(10)) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  a.Tick(0);
  ASSERT_EQ(a.sessions.size(), 2u);
  // Its join is read as soon as it has come.
  for (int t = 0; t < 10000 && !a.sessions[1].joined; t++) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    a.Tick(0);
  }
  EXPECT_TRUE(a.sessions[1].joined);
  reply answer;
  answer.fd = joiner;
  for (int t = 0; t < 10000 && !answer.over; t++) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    answer.poll();
  }
  auto m = answer.first();
  ASSERT_TRUE(m);
  EXPECT_EQ(m->Kind, protocol::ServerJoinAck);
  close(joiner);
  for (int fd : garbage) close(fd);
}

}  // namespace
}  // namespace server
