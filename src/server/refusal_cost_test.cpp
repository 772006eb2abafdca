// What turning connections away costs the host: no thread for each refusal.
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "server/testing.h"
#include "transport/testing.h"

namespace server {
namespace {

using namespace testing;

size_t threads() {
  size_t n = 0;
  for (const auto& e : std::filesystem::directory_iterator("/proc/self/task")) n += e.exists();
  return n;
}

// Connections turned away are told why with a message that goes straight to each socket: none
// of them gets a writer thread, whether the crowd never joins ("server busy") or joins past the
// player limit ("server full").
TEST(Refusals, ARefusalCostsNoThread) {
  struct row {
    const char* reason;
    int64_t maxPlayers;
    bool join;
  };
  constexpr size_t kPast = 16;
  for (const row r : {row{"server busy", 0, false}, row{"server full", 1, true}}) {
    SCOPED_TRACE(r.reason);
    Config cfg = baseConfig();
    cfg.MaxPlayers = r.maxPlayers;
    auto a = build(cfg);
    ASSERT_TRUE(a);
    pipeClient host(*a);
    host.send(joinMsg("host"));  // fills a one-player limit
    a->Tick(0);
    tcpHost tcp(*a);
    ASSERT_TRUE(tcp.ln);
    const size_t before = threads();
    // An idle crowd is turned away only past the waiting places; every joiner past a full arena.
    const size_t n = r.join ? kPast : kMaxUnjoined + kPast;
    std::vector<int> fds;
    for (size_t i = 0; i < n; i++) {
      fds.push_back(transport::testing::RawConnect(tcp.addr()));
      if (!r.join) continue;
      const auto body = joinMsg("c" + std::to_string(i));
      std::vector<uint8_t> frame{0, 0, static_cast<uint8_t>(body.size() >> 8), static_cast<uint8_t>(body.size())};
      frame.insert(frame.end(), body.begin(), body.end());
      ASSERT_EQ(send(fds.back(), frame.data(), frame.size(), 0), static_cast<ssize_t>(frame.size()));
    }
    // Their refusals sent; each leaves once its peer's system has taken it in.
    const auto refusedSoFar = [&] {
      size_t k = 0;
      for (int fd : fds) {
        uint8_t head[4];
        k += recv(fd, head, 4, MSG_DONTWAIT | MSG_PEEK) == 4 ? 1 : 0;
      }
      return k;
    };
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (refusedSoFar() < kPast && std::chrono::steady_clock::now() < until) {
      a->Tick(1.0 / 120);
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_EQ(refusedSoFar(), kPast);
    // At most the closer's one thread, which starts with the first connection it closes.
    EXPECT_LE(threads(), before + 1);
    size_t told = 0;
    for (int fd : fds) {
      uint8_t head[4];
      if (recv(fd, head, 4, MSG_DONTWAIT) != 4) continue;
      std::vector<uint8_t> body((size_t{head[2]} << 8) | head[3]);
      ASSERT_EQ(recv(fd, body.data(), body.size(), MSG_DONTWAIT), static_cast<ssize_t>(body.size()));
      auto m = protocol::DecodeServer(body);
      ASSERT_TRUE(m.ok() && m->Reject);
      EXPECT_EQ(m->Reject->Reason, r.reason);
      told++;
    }
    EXPECT_EQ(told, kPast);
    for (int fd : fds) close(fd);
  }
}

}  // namespace
}  // namespace server
