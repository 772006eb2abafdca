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

// Connections past the waiting places that never join are turned away with "server busy": the
// refusal goes straight to each socket, and none of them gets a writer thread.
TEST(Refusals, ARefusalCostsNoThread) {
  auto a = build(baseConfig());
  ASSERT_TRUE(a);
  tcpHost tcp(*a);
  ASSERT_TRUE(tcp.ln);
  const size_t before = threads();
  constexpr size_t kPast = 16;
  std::vector<int> fds;
  for (size_t i = 0; i < kMaxUnjoined + kPast; i++) fds.push_back(transport::testing::RawConnect(tcp.addr()));
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (a->closing.size() < kPast && std::chrono::steady_clock::now() < until) {
    a->Tick(1.0 / 120);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  ASSERT_EQ(a->closing.size(), kPast);  // waiting to leave, their refusals sent
  EXPECT_EQ(threads(), before);
  size_t told = 0;
  for (int fd : fds) {
    uint8_t head[4];
    if (recv(fd, head, 4, MSG_DONTWAIT) != 4) continue;
    std::vector<uint8_t> body((size_t{head[2]} << 8) | head[3]);
    ASSERT_EQ(recv(fd, body.data(), body.size(), MSG_DONTWAIT), static_cast<ssize_t>(body.size()));
    auto m = protocol::DecodeServer(body);
    ASSERT_TRUE(m.ok() && m->Reject);
    EXPECT_EQ(m->Reject->Reason, "server busy");
    told++;
  }
  EXPECT_EQ(told, kPast);
  for (int fd : fds) close(fd);
}

}  // namespace
}  // namespace server
