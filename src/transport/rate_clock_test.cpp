// Progress at a rate: what the slowest link would have carried of a frame still arriving is as
// far as it counts, on fake times; and the TCP connection notes when each frame began.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "transport/rate_clock.h"
#include "transport/slowest_link.h"
#include "transport/tcp.h"
#include "transport/testing.h"

namespace transport {
namespace {

using namespace std::chrono_literals;
using clock = std::chrono::steady_clock;

TEST(RateClock, AFrameCountsAsProgressOnlyAtTheSlowestLinksPace) {
  const clock::time_point t0 = clock::time_point() + 1h;
  const uint64_t perSecond = kSlowestLink;
  const struct {
    const char* name;
    clock::duration last;  // when its last byte came, after the frame began
    uint64_t have;         // of the frame's body, its 4-byte header before it
    bool atLast;           // progress as of its last byte (else only as far as the pace)
  } rows[] = {
      {"within the grace, whatever came", kPaceGrace, 0, true},
      {"at the pace after the grace", kPaceGrace + 10s, 10 * perSecond, true},
      {"a byte short of the pace", kPaceGrace + 10s, 10 * perSecond - 5, false},
      {"a byte every 5 s after the grace", kPaceGrace + 5s, 1, false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    Arrived a{.Bytes = 4 + row.have, .At = t0 + row.last, .FrameLen = 8'000'000, .FrameHave = row.have, .FrameAt = t0};
    const clock::time_point paced = t0 + kPaceGrace + std::chrono::nanoseconds(1s) * (4 + row.have) / perSecond;
    EXPECT_EQ(ProgressAt(a), row.atLast ? a.At : paced);
    EXPECT_EQ(Behind(a, a.At), !row.atLast);
  }
  // Between frames any byte counts, as it came.
  const Arrived between{.Bytes = 9, .At = t0, .FrameLen = 0, .FrameHave = 0, .FrameAt = {}};
  EXPECT_EQ(ProgressAt(between), t0);
  EXPECT_FALSE(Behind(between, t0 + 1h));
  const Arrived slow{.Bytes = 5, .At = t0 + 9s, .FrameLen = 8'000'000, .FrameHave = 1, .FrameAt = t0};
  EXPECT_EQ(BehindWords(slow, t0 + 14s), "1 of a message's 8000000 bytes in 14 s, where the game needs 100 kB/s");
}

// The connection notes when a frame's first byte (its header's) came, and forgets it once the
// frame is whole: a header trickled a byte at a time is a frame arriving.
TEST(RateClock, ATcpConnectionNotesWhenTheFrameNowArrivingBegan) {
  std::string addr;
  const int lfd = testing::RawListen(addr);
  auto dialled = Dial(addr);
  ASSERT_TRUE(dialled.ok());
  std::unique_ptr<Conn> c = std::move(*dialled);
  const int fd = accept(lfd, nullptr, nullptr);
  ASSERT_GE(fd, 0);
  auto until = [&](auto done) {
    for (int i = 0; i < 5000 && !done(c->Arrival()); i++) std::this_thread::sleep_for(1ms);
    return c->Arrival();
  };
  const clock::time_point before = clock::now();
  const uint8_t head[4] = {0, 0, 0, 3};
  ASSERT_EQ(write(fd, head, 1), 1);
  Arrived a = until([](const Arrived& x) { return x.Bytes == 1; });
  EXPECT_GE(a.FrameAt, before);
  EXPECT_LE(a.FrameAt, clock::now());
  EXPECT_EQ(a.FrameLen, 0u);  // the header is not whole yet
  const clock::time_point began = a.FrameAt;
  ASSERT_EQ(write(fd, head + 1, 3), 3);
  const uint8_t body[3] = {1, 2, 3};
  ASSERT_EQ(write(fd, body, 1), 1);
  a = until([](const Arrived& x) { return x.FrameHave == 1; });
  EXPECT_EQ(a.FrameAt, began);
  EXPECT_EQ(a.FrameLen, 3u);
  ASSERT_EQ(write(fd, body + 1, 2), 2);
  a = until([](const Arrived& x) { return x.Bytes == 7 && x.FrameAt == clock::time_point(); });
  EXPECT_EQ(a.FrameAt, clock::time_point());
  EXPECT_TRUE(c->TryRecv());
  close(fd);
  close(lfd);
}

}  // namespace
}  // namespace transport
