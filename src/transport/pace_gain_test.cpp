// The pace's headroom at rates where it is more than the floor: a link with room is bounded a
// quarter over what it carried, a full one to what it carries, and neither to the 3 KiB floor.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <string>

#include "transport/pace.h"

namespace transport {
namespace pace_gain_test {
namespace {

using std::chrono::microseconds;
using std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;

// A pace read every 10 ms, the peer acknowledging a rate's worth of bytes each time; the kernel's
// shortest round trip is 2 ms unless told.
struct readings {
  pace p;
  Clock::time_point t{std::chrono::hours(1)};
  uint64_t acked = 0;
  uint64_t rate;  // bytes a second
  explicit readings(uint64_t r) : rate(r) {}
  void look(milliseconds srtt, size_t inFlight, int times, milliseconds minRtt = milliseconds(2)) {
    for (int i = 0; i < times; i++) {
      t += milliseconds(10);
      acked += rate / 100;
      p.observe({.inFlight = inFlight, .acked = acked, .srtt = srtt, .minRtt = minRtt, .delivery = rate}, t);
      (void)p.holds(0, t);
    }
  }
};

TEST(PaceGain, ALinkWithRoomIsBoundedAQuarterOverItsRate) {
  const struct {
    uint64_t rate;
    milliseconds rtt;
    size_t bound;  // 1.25 x rate x (rtt + 25 ms)
  } rows[] = {
      {300'000, milliseconds(60), 31'875},
      {1'000'000, milliseconds(20), 56'250},
      {5'000'000, milliseconds(2), 168'750},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(std::to_string(row.rate) + " B/s over " + std::to_string(row.rtt.count()) + " ms");
    readings r(row.rate);
    r.look(row.rtt, 1000, 150, row.rtt);  // never held back: no drain
    ASSERT_FALSE(r.p.draining());
    EXPECT_NEAR(double(r.p.rate()), double(row.rate), 0.01 * double(row.rate));
    EXPECT_EQ(r.p.roundTrip(), row.rtt);
    EXPECT_EQ(r.p.bound(), paceBound(r.p.rate(), r.p.roundTrip(), kPaceGain));
    EXPECT_NEAR(double(r.p.bound()), double(row.bound), 0.01 * double(row.bound));
    EXPECT_GT(r.p.bound(), paceBound(r.p.rate(), r.p.roundTrip(), 1.0) * 6 / 5) << "no headroom";
  }
}

// At 1 MB/s, held back by a round trip of 120 ms that was all the link's own queue: let drain, it
// shows 3 ms with 3 kB in flight while still delivering at its rate. It is full: bounded to what it
// carries in its shortest round trip and a moment, without the headroom that would fill its queue
// again.
TEST(PaceGain, AFullLinkIsBoundedToItsRateWithoutHeadroom) {
  readings r(1'000'000);
  r.look(milliseconds(120), 1000, 100);
  r.look(milliseconds(120), 1'000'000, 2);  // held back, by a round trip well over the shortest
  ASSERT_TRUE(r.p.draining());
  r.look(milliseconds(3), 3000, 50);
  ASSERT_FALSE(r.p.draining());
  r.look(milliseconds(120), 1000, 1);
  EXPECT_NEAR(double(r.p.rate()), 1e6, 1e4);
  EXPECT_EQ(r.p.roundTrip(), milliseconds(2));
  EXPECT_EQ(r.p.bound(), paceBound(r.p.rate(), r.p.roundTrip(), 1.0));
  EXPECT_NEAR(double(r.p.bound()), 27'000, 270);  // 1 MB/s x (2 ms + 25 ms)
}

}  // namespace
}  // namespace pace_gain_test
}  // namespace transport
