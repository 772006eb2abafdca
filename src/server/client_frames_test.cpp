// A host reads of a TCP client no more than a client sends: a frame whose header announces more
// than its bound (a join's for the first, any message's after it) closes the connection at the
// header, with no tick and nothing of the body read; one at its bound is taken as ever.
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "protocol/envelope.h"
#include "protocol/messages_wire.h"
#include "server/testing.h"
#include "transport/testing.h"

namespace server {
namespace {

using namespace testing;
using Clock = std::chrono::steady_clock;

// A plain client message of exactly n bytes, its one text as long as that takes.
std::vector<uint8_t> sizedTo(size_t n, const std::function<protocol::ClientMsg(std::string)>& make) {
  auto plain = [&](size_t len) {
    const protocol::ClientMsg m = make(std::string(len, 'x'));
    std::vector<uint8_t> b;
    EXPECT_TRUE(protocol::encodeTo(recordstream::TypeOf<protocol::ClientMsg>(), &m, false, b).ok());
    return b;
  };
  // A text's field and its count take a few bytes more than the text: lengths a little short of
  // the guess.
  const size_t guess = n - plain(0).size();
  for (size_t len = guess; len + 16 > guess && len > 0; len--) {
    std::vector<uint8_t> b = plain(len);
    if (b.size() == n) return b;
  }
  ADD_FAILURE() << "no message of " << n << " bytes";
  return {};
}

protocol::ClientMsg joinNamed(std::string name) {
  return {.Kind = protocol::ClientJoin, .Join = std::make_shared<protocol::JoinReq>(protocol::JoinReq{std::move(name), ""})};
}

protocol::ClientMsg chatOf(std::string text) {
  return {.Kind = protocol::ClientCmd, .Cmd = std::make_shared<protocol::Command>(protocol::Command{.Kind = 18, .Text = std::move(text)})};
}

void sendAll(int fd, const std::vector<uint8_t>& b) {
  ASSERT_EQ(send(fd, b.data(), b.size(), MSG_NOSIGNAL), static_cast<ssize_t>(b.size()));
}

// Only a frame's header: the length n and none of its body.
std::vector<uint8_t> header(uint32_t n) {
  return {static_cast<uint8_t>(n >> 24), static_cast<uint8_t>(n >> 16), static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(n)};
}

// Ticks until done says so (or 10 s pass).
bool tickUntil(Arena& a, const std::function<bool()>& done) {
  const auto until = Clock::now() + std::chrono::seconds(10);
  while (!done()) {
    if (Clock::now() > until) return false;
    a.Tick(0);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

struct frameHost {
  hostedArena h;
  std::unique_ptr<tcpHost> tcp;
  frameHost() {
    if (h.a) tcp = std::make_unique<tcpHost>(*h.a);
  }
  Arena& a() { return *h.a; }
  // A raw client whose join with name was answered.
  int joined(const std::string& name, const std::vector<uint8_t>& join) {
    const int fd = transport::testing::RawConnect(tcp->addr());
    sendAll(fd, framed(join));
    reply r;
    r.fd = fd;
    EXPECT_TRUE(tickUntil(a(), [&] {
      r.poll();
      return r.over;
    }));
    auto m = r.first();
    EXPECT_TRUE(m && m->Kind == protocol::ServerJoinAck) << name;
    return fd;
  }
  bool hostSawChatFrom(const std::string& pilot) {
    for (const protocol::ServerMsg& m : h.host->recv()) {
      if (m.Kind == protocol::ServerChat && m.Chat->From == pilot) return true;
    }
    return false;
  }
};

TEST(ClientFrames, AFirstFramePastAJoinsBoundClosesAtItsHeader) {
  frameHost f;
  ASSERT_TRUE(f.tcp && f.tcp->ln);
  const int over = transport::testing::RawConnect(f.tcp->addr());
  sendAll(over, header(protocol::kMaxJoinFrame + 1));
  EXPECT_TRUE(closedByHost(over));
  f.a().Tick(0);
  EXPECT_EQ(f.a().sessions.size(), 1u);  // the host's own only
  close(over);

  // A join as large as a first frame may be is taken.
  const int at = f.joined("at the bound", sizedTo(protocol::kMaxJoinFrame, joinNamed));
  EXPECT_EQ(f.a().sessions.size(), 2u);
  close(at);
}

TEST(ClientFrames, ALaterFramePastAMessagesBoundClosesAtItsHeader) {
  frameHost f;
  ASSERT_TRUE(f.tcp && f.tcp->ln);
  const int fd = f.joined("joined", joinMsg("joined"));
  // A chat line as large as any frame may be is taken, and relayed.
  sendAll(fd, framed(sizedTo(protocol::kMaxClientFrame, chatOf)));
  EXPECT_TRUE(tickUntil(f.a(), [&] { return f.hostSawChatFrom("joined"); }));
  sendAll(fd, header(protocol::kMaxClientFrame + 1));
  EXPECT_TRUE(closedByHost(fd));
  EXPECT_TRUE(tickUntil(f.a(), [&] { return f.a().sessions.size() == 1; }));
  close(fd);
}

}  // namespace
}  // namespace server
