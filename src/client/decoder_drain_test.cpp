// The decoder's bounds are on what waits, not on what it has ever been given: once its work has
// drained it takes more, however much went through it before.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "client/decoder.h"
#include "client/testing_test.h"

namespace client {
namespace decoder_drain_test {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

// Waits (10 s at most) until the decoder has nothing waiting and nothing in hand.
bool drained(SnapshotDecoder& d) {
  const auto until = std::chrono::steady_clock::now() + seconds(10);
  while (!d.Idle()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(milliseconds(1));
  }
  return true;
}

// Jobs of 64 KiB each, one at a time: 12 MiB in all, half again the bytes it may hold, and
// far more jobs than it may hold, never more than one waiting.
TEST(DecoderDrain, FullIsWhatWaitsNotWhatWentThrough) {
  SnapshotDecoder d(0);
  const size_t each = size_t{64} << 10;
  const size_t jobs = 3 * kMaxDecoderBytes / each / 2;
  ASSERT_GT(jobs, kMaxDecoderJobs);
  size_t back = 0;
  for (size_t i = 0; i < jobs; i++) {
    SCOPED_TRACE(i);
    // Not a message: refused at once, which is all the decoder has to do with it.
    d.Submit(i + 1, std::vector<uint8_t>(each, 0xEE));
    ASSERT_TRUE(drained(d));
    std::vector<Decoded> out = d.Take();
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].seq, i + 1);
    EXPECT_FALSE(out[0].msg.ok());
    back++;
    ASSERT_FALSE(d.Full()) << "after " << (i + 1) * each << " bytes in all, none waiting";
  }
  EXPECT_EQ(back, jobs);
}

// A client shown big snapshots, each read on the decoder's thread, keeps showing the newest long
// after more than the decoder may hold has gone through it: its world never freezes.
TEST_F(FakeServer, BigSnapshotsPastTheDecodersBoundInAllKeepTheWorldMoving) {
  join();
  ASSERT_TRUE(c->Ready());
  // Long names make a long stream that costs little to decode: a few such snapshots are as many
  // bytes as hundreds of a real arena's.
  snapshot::World w;
  for (uint64_t id = 1; id <= 16; id++) {
    snapshot::Ship s = ship(id, {50.0 * static_cast<double>(id), 50});
    s.Name = s.Pilot = s.PersonaName = std::string(protocol::kMaxServerText, static_cast<char>('a' + id));
    w.Ships.push_back(s);
  }
  auto one = protocol::EncodeServerFor({.Kind = protocol::ServerSnapshot, .Snapshot = std::make_shared<snapshot::World>(w)},
                                       false);
  ASSERT_TRUE(one.ok());
  ASSERT_GE(one->size(), kBigSnapshot);  // read on the decoder's thread
  const uint64_t ticks = 3 * kMaxDecoderBytes / one->size() / 2;
  for (uint64_t tick = 1; tick <= ticks; tick++) {
    w.Tick = tick;
    snapshot(w);
    const auto until = std::chrono::steady_clock::now() + seconds(5);
    while (c->World().Tick != tick && std::chrono::steady_clock::now() < until) {
      std::this_thread::sleep_for(milliseconds(1));
      now += milliseconds(1);
      c->Poll();
    }
    ASSERT_EQ(c->World().Tick, tick) << "frozen after " << (tick - 1) * one->size() << " bytes decoded";
  }
  EXPECT_EQ(c->Lost(), "");
}

}  // namespace
}  // namespace decoder_drain_test
}  // namespace client
