/*
 * Checks the pipe through its two connected ends: what one sends, the other must read back in
 * order, within the limit, after a close and under delay. The timing test steps a fake clock that
 * the pipe reads by reference, so it never sleeps, and a fixed seed makes its jitter repeatable.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "transport/pipe.h"

namespace transport {
namespace {

using Bytes = std::vector<uint8_t>;
using std::chrono::milliseconds;
using std::chrono::nanoseconds;

Bytes Msg(uint8_t b) { return Bytes{b}; }

TEST(Pipe, DeliversInOrderAndCopies) {
  auto [a, b] = NewPipe();
  Bytes buf = {1, 2, 3};
  ASSERT_TRUE(a->SendReliable(buf).ok());
  buf[0] = 9;  // the caller may reuse its buffer at once
  ASSERT_TRUE(a->SendUnreliable(Msg(4)).ok());
  ASSERT_TRUE(b->SendReliable(Msg(5)).ok());
  EXPECT_EQ(b->TryRecv(), (Bytes{1, 2, 3}));
  EXPECT_EQ(b->TryRecv(), Msg(4));
  EXPECT_EQ(b->TryRecv(), std::nullopt);
  EXPECT_EQ(a->TryRecv(), Msg(5));
  EXPECT_TRUE(IsLocal(*a) && IsLocal(*b));
}

// With a limit of 2, messages 1 and 2 fill b's queue, so 3 vanishes behind an Ok and 4 is refused
// with an error. Reading 1 frees one place, which 5 takes.
TEST(Pipe, LimitRefusesReliableAndDropsUnreliable) {
  auto [a, b] = NewPipeWith({.limit = 2});
  ASSERT_TRUE(a->SendUnreliable(Msg(1)).ok());
  ASSERT_TRUE(a->SendReliable(Msg(2)).ok());
  EXPECT_TRUE(a->SendUnreliable(Msg(3)).ok());  // dropped
  base::Status full = a->SendReliable(Msg(4));
  ASSERT_FALSE(full.ok());
  EXPECT_EQ(full.error().Text(), "transport: send buffer full");
  EXPECT_EQ(b->TryRecv(), Msg(1));
  ASSERT_TRUE(a->SendReliable(Msg(5)).ok());
  EXPECT_EQ(b->TryRecv(), Msg(2));
  EXPECT_EQ(b->TryRecv(), Msg(5));
  EXPECT_EQ(b->TryRecv(), std::nullopt);

  auto [c, d] = NewPipeWith({.limit = 0});  // 0 means the default of 256
  for (int i = 0; i < 256; i++) ASSERT_TRUE(c->SendReliable(Msg(0)).ok());
  EXPECT_FALSE(c->SendReliable(Msg(0)).ok());
}

TEST(Pipe, ClosingOneEndKeepsWhatTheOtherHolds) {
  auto [client, arena] = NewPipe();
  ASSERT_TRUE(client->SendReliable(Msg(1)).ok());
  ASSERT_TRUE(arena->SendReliable(Msg(2)).ok());
  EXPECT_EQ(arena->CloseReason(), "");
  client->Close();
  EXPECT_TRUE(client->IsClosed());
  EXPECT_TRUE(arena->IsClosed());
  EXPECT_EQ(client->CloseReason(), "closed by this side");
  EXPECT_EQ(arena->CloseReason(), "peer closed the connection");
  // Close clears only the closing end's queues, so the arena still reads message 1 although it is
  // closed.
  EXPECT_EQ(arena->TryRecv(), Msg(1));
  EXPECT_EQ(client->TryRecv(), std::nullopt);  // the closed end drops its inbox
  for (Conn* c : {client.get(), arena.get()}) {
    // Unlike a full queue, a closed pipe refuses unreliable sends as well.
    for (base::Status st : {c->SendReliable(Msg(3)), c->SendUnreliable(Msg(3))}) {
      ASSERT_FALSE(st.ok());
      EXPECT_EQ(st.error().Text(), "transport: connection closed");
    }
  }
}

TEST(Pipe, DelayAndJitterNeverReorder) {
  nanoseconds now{0};
  base::Rand rng(7);
  auto [a, b] = NewPipeWith({.delay = milliseconds(50),
                             .jitter = milliseconds(30),
                             .clock = [&now] { return now; },
                             .rng = &rng});
  // Sends are 1 ms apart while jitter moves each by up to 30 ms, so unadjusted due times could
  // easily cross.
  for (uint8_t i = 0; i < 20; i++) {
    ASSERT_TRUE(a->SendReliable(Msg(i)).ok());
    now += milliseconds(1);
  }
  // The clock goes back to just before the earliest possible due time, 0 + 50 - 30 = 20 ms. The
  // last message is due by 19 + 50 + 30 = 99 ms, so running to 200 ms collects them all.
  now = milliseconds(19);
  std::vector<uint8_t> got;
  for (; now <= milliseconds(200); now += milliseconds(1)) {
    while (auto m = b->TryRecv()) {
      // Sent at i ms, due no earlier than i + 50 - 30 ms.
      EXPECT_GE(now, milliseconds((*m)[0] + 20));
      got.push_back((*m)[0]);
    }
  }
  ASSERT_EQ(got.size(), 20u);
  for (uint8_t i = 0; i < 20; i++) EXPECT_EQ(got[i], i);

  // Without jitter no generator is needed and the due time is exact: nothing comes one nanosecond
  // before 50 ms, and the message comes at 50 ms.
  auto [c, d] = NewPipeWith({.delay = milliseconds(50), .clock = [&now] { return now; }});
  now = nanoseconds(0);
  ASSERT_TRUE(c->SendReliable(Msg(1)).ok());
  now = milliseconds(50) - nanoseconds(1);
  EXPECT_EQ(d->TryRecv(), std::nullopt);
  now = milliseconds(50);
  EXPECT_EQ(d->TryRecv(), Msg(1));
}

bool Double(Bytes& m) {
  m.insert(m.end(), m.begin(), m.end());
  return true;
}
bool Refuse(Bytes&) { return false; }

TEST(Pipe, SendFinishedRunsTheFinishAtOnce) {
  auto [a, b] = NewPipe();
  ASSERT_TRUE(a->SendFinished(Delivery::Reliable, {1, 2}, &Double).ok());
  // The refused message reports success yet is never queued, so b finds nothing after the first
  // one.
  ASSERT_TRUE(a->SendFinished(Delivery::Unreliable, {7}, &Refuse).ok());
  EXPECT_EQ(b->TryRecv(), (Bytes{1, 2, 1, 2}));
  EXPECT_EQ(b->TryRecv(), std::nullopt);
}

}  // namespace
}  // namespace transport
