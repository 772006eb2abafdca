// Reliable messages (chat, a command's result) queued behind an unreliable one that waits for the
// link go on without it: what waits is the snapshot, never the chat.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include "transport/pace.h"
#include "transport/tcp.h"
#include "transport/testing.h"

namespace transport {
namespace reliable_first_test {
namespace {

using Bytes = std::vector<uint8_t>;

// Over the pace's floor (what may be in flight while the link's rate is not known) and under what
// the kernel holds unsent.
constexpr size_t kPastThePaceFloor = kMinInFlight + 400;
static_assert(kPastThePaceFloor + 100 < static_cast<size_t>(kUnsentLowWater));

Bytes tagged(char tag, size_t size) { return Bytes(size, static_cast<uint8_t>(tag)); }

// The tags of the frames the peer reads (each body's first byte), until it has read want frames
// or nothing came for 2 s.
std::string readTags(int fd, size_t want) {
  std::string tags;
  Bytes pending;
  uint8_t buf[64 << 10];
  pollfd pf{fd, POLLIN, 0};
  while (tags.size() < want && poll(&pf, 1, 2000) == 1) {
    const ssize_t k = recv(fd, buf, sizeof buf, 0);
    if (k <= 0) break;
    pending.insert(pending.end(), buf, buf + k);
    size_t at = 0;
    while (pending.size() - at >= 4) {
      const size_t len = (size_t{pending[at]} << 24) | (size_t{pending[at + 1]} << 16) |
                         (size_t{pending[at + 2]} << 8) | pending[at + 3];
      if (pending.size() - at - 4 < len) break;
      tags.push_back(len > 0 ? static_cast<char>(pending[at + 4]) : '?');
      at += 4 + len;
    }
    pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(at));
  }
  return tags;
}

// The peer reads nothing while a filler of 1 MiB fills the link, and meanwhile a state, a
// snapshot, a chat line, a snapshot and a result are queued. Once the filler is written, the writer
// takes the state: with more than the kernel holds unsent, or (the link's pace holding them
// back) more than may be in flight while the link's rate is not known yet, the snapshots wait in
// the queue, and the chat line and the result go with the state, before them.
TEST(TcpReliableFirst, ReliableMessagesPassSnapshotsThatWaitForTheLink) {
  const struct {
    const char* what;
    size_t state;
  } rows[] = {
      {"past the kernel's unsent bound", 8u << 10},
      {"past the pace's floor", kPastThePaceFloor},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    testing::RawPeer link(4096);
    ASSERT_TRUE(link.conn && link.fd >= 0);
    Conn* conn = link.conn.get();

    ASSERT_TRUE(conn->SendReliable(tagged('F', 1u << 20)).ok());
    ASSERT_TRUE(conn->SendReliable(tagged('B', row.state)).ok());
    ASSERT_TRUE(conn->SendUnreliable(tagged('U', 200)).ok());
    ASSERT_TRUE(conn->SendReliable(tagged('C', 40)).ok());
    ASSERT_TRUE(conn->SendUnreliable(tagged('U', 200)).ok());
    ASSERT_TRUE(conn->SendReliable(tagged('R', 30)).ok());

    // The newest snapshot always goes in the end; the older may be dropped for it.
    const std::string tags = readTags(link.fd, 6);
    ASSERT_GE(tags.size(), 5u) << tags;
    EXPECT_EQ(tags.substr(0, 4), "FBCR") << tags;
    EXPECT_EQ(tags.find_first_not_of('U', 4), std::string::npos) << tags;
    EXPECT_FALSE(conn->IsClosed()) << conn->CloseReason();
  }
}

}  // namespace
}  // namespace reliable_first_test
}  // namespace transport
