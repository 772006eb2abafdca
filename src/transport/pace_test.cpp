// The pace's arithmetic: the bound from a rate and a round trip, the rate from what the peer
// acknowledged, the round trip it allows for, the wait of one held back, and the pace over a
// modelled link whose round trip rises, jitters, or whose rate is too low for what it is sent.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <cstdint>
#include <deque>
#include <vector>

#include "transport/pace.h"

namespace transport {
namespace {

using std::chrono::microseconds;
using std::chrono::milliseconds;
using std::chrono::nanoseconds;
using Clock = std::chrono::steady_clock;

TEST(Pace, BoundIsTheRateWithHeadroomOverTheRoundTripAndAMoment) {
  const struct {
    uint64_t rate;
    microseconds rtt;
    size_t bound;
  } rows[] = {
      {0, milliseconds(80), kMinInFlight},                    // no rate seen yet
      {10'000, milliseconds(0), kMinInFlight},                // a slow link: a snapshot or so
      {100'000, milliseconds(75), 12'500},                    // 1.25 x 100 kB/s x 0.1 s
      {270'000, milliseconds(55), 27'000},                    // 1.25 x 270 kB/s x 0.08 s
      {1'000'000, milliseconds(175), 250'000},                // a long fast link
      {1'000'000, microseconds(1'975), 33'718},               // a short one
  };
  for (const auto& row : rows) {
    EXPECT_EQ(paceBound(row.rate, row.rtt), row.bound) << row.rate << " B/s over " << row.rtt.count() << " us";
  }
}

TEST(Pace, WaitIsTheSurplusDrainedAtTheRateWithinItsBounds) {
  const struct {
    size_t surplus;
    uint64_t rate;
    bool takesNothing;
    nanoseconds wait;
  } rows[] = {
      {5'000, 100'000, false, milliseconds(50)},
      {10'000, 100'000, false, milliseconds(100)},
      {0, 100'000, false, kPaceShortest},         // at the bound: looks again soon, not at once
      {10, 1'000'000'000, false, kPaceShortest},  // a few ns of surplus
      {1'000'000, 1'000, false, kPaceLongest},    // far over it: no longer than the longest
      {5'000, 0, false, kPaceLongest},            // no rate known
      {5'000, 100'000, true, kPaceLongest},       // a peer that takes nothing in
  };
  for (const auto& row : rows) {
    EXPECT_EQ(paceWait(row.surplus, row.rate, row.takesNothing), row.wait)
        << row.surplus << " B over at " << row.rate << " B/s";
  }
}

// Acknowledged bytes read every 10 ms, at the given rate (bytes a second) for each stretch.
struct stretch {
  milliseconds length;
  uint64_t rate;
};
uint64_t rateAfter(const std::vector<stretch>& stretches) {
  paceRate r;
  Clock::time_point t{std::chrono::hours(1)};
  uint64_t acked = 0;
  for (const stretch& s : stretches) {
    for (milliseconds in{0}; in < s.length; in += milliseconds(10)) {
      t += milliseconds(10);
      acked += s.rate / 100;
      r.add(t, acked);
    }
  }
  return r.rate();
}

TEST(Pace, RateIsTheLargestOverASpanWithinTheWindow) {
  const struct {
    const char* what;
    std::vector<stretch> stretches;
    uint64_t low, high;
  } rows[] = {
      {"too short to tell", {{milliseconds(90), 100'000}}, 0, 0},
      {"steady", {{milliseconds(1000), 100'000}}, 99'000, 101'000},
      // A lull of the arena in the newer half of the window leaves the rate as it was.
      {"a lull after a fast stretch", {{milliseconds(400), 200'000}, {milliseconds(400), 0}}, 198'000, 202'000},
      // A link that slows down is followed within the window.
      {"slower for a whole window", {{milliseconds(500), 200'000}, {milliseconds(1600), 20'000}}, 19'000, 21'000},
      // A burst of acknowledgements counts for its share of a span, not as a rate of its own.
      {"one burst in 10 ms", {{milliseconds(300), 50'000}, {milliseconds(10), 2'000'000}, {milliseconds(300), 50'000}},
       50'000, 200'000},
  };
  for (const auto& row : rows) {
    const uint64_t got = rateAfter(row.stretches);
    EXPECT_GE(got, row.low) << row.what;
    EXPECT_LE(got, row.high) << row.what;
  }
}

// A link modelled a millisecond at a time: the arena offers one snapshot every 1/60 s, replaced
// while it waits; the pace hands it to the kernel when what is in flight is under the bound. The
// link serves its queue at a rate (0: at once), then carries each snapshot for half the round trip
// and its acknowledgement for the other half; the kernel's smoothed round trip follows each
// acknowledgement as TCP's does.
struct link {
  size_t snapshot = 4500;
  uint64_t rate = 0;                              // bytes a second, 0 for no limit
  std::function<milliseconds(int64_t ms)> delay;  // the round trip at each ms, with no queue

  pace p;
  int64_t now = 0;  // ms
  struct flying {
    int64_t sent, acked;
  };
  std::deque<flying> inFlight;
  double served = 0;  // ms at which the link's queue is empty
  int64_t lastAck = 0;
  double srtt = 0, minRtt = 1e9;
  uint64_t acked = 0;
  bool waiting = false;  // a snapshot waits on this side
  int64_t offeredAt = 0;
  std::vector<int> perSecond;     // snapshots acknowledged, by second
  std::vector<double> ages;       // how long each acknowledged snapshot took from being offered, ms
  std::deque<int64_t> offeredOf;  // when each one in flight was offered

  Clock::time_point at(int64_t ms) const { return Clock::time_point{} + std::chrono::hours(1) + milliseconds(ms); }

  void run(int64_t until) {
    for (; now < until; now++) {
      while (!inFlight.empty() && inFlight.front().acked <= now) {
        const double sample = double(inFlight.front().acked - inFlight.front().sent);
        srtt = srtt == 0 ? sample : 0.875 * srtt + 0.125 * sample;
        minRtt = std::min(minRtt, sample);
        acked += snapshot;
        const size_t sec = size_t(now / 1000);
        if (perSecond.size() <= sec) perSecond.resize(sec + 1);
        perSecond[sec]++;
        ages.push_back(double(now - offeredOf.front()));
        inFlight.pop_front();
        offeredOf.pop_front();
      }
      if (now * 60 / 1000 != (now - 1) * 60 / 1000) {
        waiting = true;  // a newer one replaces the one waiting
        offeredAt = now;
      }
      if (!waiting) continue;
      p.observe({.inFlight = inFlight.size() * snapshot,
                 .acked = acked,
                 .srtt = microseconds(int64_t(srtt * 1000)),
                 .minRtt = microseconds(minRtt < 1e9 ? int64_t(minRtt * 1000) : 0)},
                at(now));
      if (p.holds(0, at(now))) continue;
      const double leaves = rate == 0 ? double(now) : std::max(served, double(now)) + 1000.0 * double(snapshot) / double(rate);
      served = leaves;
      const int64_t back = std::max(lastAck, int64_t(leaves + 0.999) + delay(now).count());
      lastAck = back;
      inFlight.push_back({now, back});
      offeredOf.push_back(offeredAt);
      waiting = false;
    }
  }

  // The median of the seconds from..to of snapshots acknowledged.
  int medianPerSecond(size_t from, size_t to) const {
    std::vector<int> s(perSecond.begin() + std::ptrdiff_t(from), perSecond.begin() + std::ptrdiff_t(to));
    std::sort(s.begin(), s.end());
    return s[s.size() / 2];
  }
};

TEST(Pace, ALinkWhoseRoundTripRisesIsFilledAgain) {
  for (int64_t longer : {40, 80, 200}) {
    link l;
    l.delay = [&](int64_t ms) { return milliseconds(ms < 10'000 ? 2 : longer); };
    l.run(40'000);
    EXPECT_GE(l.medianPerSecond(2, 10), 59) << longer;
    EXPECT_GE(l.medianPerSecond(15, 39), 59) << "at " << longer << " ms";
    EXPECT_GE(*std::min_element(l.perSecond.begin() + 20, l.perSecond.begin() + 39), 55) << "at " << longer << " ms";
  }
}

TEST(Pace, ALinkWhoseRoundTripJittersIsFilled) {
  for (int64_t spread : {40, 80}) {
    link l;
    uint64_t seed = 7;
    l.delay = [&](int64_t) {
      seed = seed * 6364136223846793005u + 1442695040888963407u;
      return milliseconds(2 + int64_t((seed >> 33) % uint64_t(spread + 1)));
    };
    l.run(30'000);
    EXPECT_GE(l.medianPerSecond(5, 29), 58) << "jitter 0-" << spread << " ms";
  }
}

// A link too slow for what it is sent keeps what waits on this side: it stays busy, and what it
// holds of its own is a fraction of a second, however long the round trip reads meanwhile.
TEST(Pace, ALinkTooSlowQueuesOnThisSide) {
  for (uint64_t rate : {64'000, 96'000, 200'000}) {
    link l;
    l.rate = rate;
    l.delay = [](int64_t) { return milliseconds(2); };
    l.run(60'000);
    const int carries = int(rate / l.snapshot);
    EXPECT_GE(l.medianPerSecond(10, 59), carries * 9 / 10) << rate;
    std::vector<double> late(l.ages.end() - std::ptrdiff_t(carries * 30), l.ages.end());
    std::sort(late.begin(), late.end());
    EXPECT_LT(late[late.size() / 2], 300) << rate;
    EXPECT_LT(late[late.size() * 9 / 10], 400) << rate;
  }
}

// A pace fed a reading every 10 ms, with 200 B more acknowledged each time (20 kB/s). While the
// link drains, what is in flight is down to what it drains in its shortest round trip a look
// later, and the round trip it then shows is drained's (in flight over 200 B a look).
struct looks {
  pace p;
  Clock::time_point t{std::chrono::hours(1)};
  uint64_t acked = 0;
  int drained = 0;  // looks that found the link let drain
  void look(milliseconds srtt, size_t inFlight, int times = 1, milliseconds drained = milliseconds(0)) {
    for (int i = 0; i < times; i++) {
      t += milliseconds(10);
      acked += 200;
      const bool low = p.draining() && this->drained > 0;
      const size_t flying = low ? size_t(20 * drained.count()) : inFlight;
      p.observe({.inFlight = flying, .acked = acked, .srtt = low ? drained : srtt, .minRtt = milliseconds(2)}, t);
      if (p.draining()) {
        this->drained++;
        EXPECT_EQ(p.bound(), kMinInFlight);  // what the shortest round trip drains: 40 B here
      }
      (void)p.holds(0, t);
    }
  }
};

// The round trip allowed for is the kernel's shortest until the link has been let drain, then the
// one it showed drained, or any shorter one since; for a link whose own queue held what it was
// given, the one it showed less what was in flight took to drain at its rate.
TEST(Pace, RoundTripIsTheOneTheLinkShowsDrained) {
  const struct {
    const char* what;
    milliseconds before, drained, after;
    milliseconds allowed;
    double gain;
  } rows[] = {
      {"a longer route", milliseconds(80), milliseconds(80), milliseconds(80), milliseconds(80), kPaceGain},
      // All it showed drained was what little it had in flight, delivered at its rate: the
      // shortest stands, without headroom.
      {"a queue of its own", milliseconds(120), milliseconds(20), milliseconds(120), milliseconds(2), 1},
      {"shorter again", milliseconds(80), milliseconds(80), milliseconds(30), milliseconds(30), kPaceGain},
  };
  for (const auto& row : rows) {
    looks l;
    l.look(row.before, 1000, 100);
    EXPECT_EQ(l.p.roundTrip(), milliseconds(2)) << row.what << ": not held back, the shortest stands";
    EXPECT_EQ(l.p.bound(), paceBound(20'000, milliseconds(2))) << row.what;
    l.look(row.before, 1'000'000, 2);  // held back, by a round trip well over the shortest
    EXPECT_TRUE(l.p.draining()) << row.what;
    l.look(row.before, 1'000'000, 50, row.drained);
    EXPECT_FALSE(l.p.draining()) << row.what;
    l.look(row.after, 1000);
    EXPECT_NEAR(double(l.p.roundTrip().count()), double(microseconds(row.allowed).count()), 1000) << row.what;
    EXPECT_EQ(l.p.bound(), paceBound(20'000, l.p.roundTrip(), row.gain)) << row.what;
  }
}

// The link is let drain only while held back by a round trip well over the one it last showed
// drained, until it has shown its round trip drained, and at most once in kDrainEvery.
TEST(Pace, DrainsOnlyWhileHeldBackAndSeldom) {
  looks l;
  l.look(milliseconds(120), 1000, 300);
  EXPECT_EQ(l.drained, 0) << "never held back";
  l.look(milliseconds(20), 1'000'000, 300);
  EXPECT_EQ(l.drained, 0) << "held back by a round trip within kPaceQueueFor of the shortest";
  // A look to find it held back, one to be down to what drains in the shortest round trip, then
  // kDrainFor or the round trip then read, whichever is longer.
  const int drain = 1 + int(kDrainFor / milliseconds(10));
  l.look(milliseconds(120), 1'000'000, 1 + drain, milliseconds(120));
  EXPECT_EQ(l.drained, drain);
  EXPECT_FALSE(l.p.draining());
  // Longer again at once, and held back: not before kDrainEvery has passed since.
  l.drained = 0;
  l.look(milliseconds(300), 1'000'000, kDrainEvery / milliseconds(10) - 1, milliseconds(150));
  EXPECT_EQ(l.drained, 0);
  l.look(milliseconds(300), 1'000'000, 50, milliseconds(150));
  EXPECT_EQ(l.drained, drain);
}

}  // namespace
}  // namespace transport
