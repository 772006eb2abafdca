#include "transport/pace.h"

// The kernel's own tcp_info, with the measures that the C library's copy lacks.
#include <linux/tcp.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

#include <algorithm>

namespace transport {

size_t paceBound(uint64_t rate, std::chrono::microseconds rtt, double gain) {
  const double secs = std::chrono::duration<double>(rtt + kPaceQueueFor).count();
  return std::max(kMinInFlight, static_cast<size_t>(gain * static_cast<double>(rate) * secs));
}

std::chrono::nanoseconds paceWait(size_t surplus, uint64_t rate, bool takesNothing) {
  std::chrono::nanoseconds wait = kPaceLongest;
  if (rate > 0 && !takesNothing) {
    wait = std::chrono::nanoseconds(static_cast<int64_t>(1e9 * static_cast<double>(surplus) / static_cast<double>(rate)));
  }
  return std::clamp<std::chrono::nanoseconds>(wait, kPaceShortest, kPaceLongest);
}

void paceRate::add(Clock::time_point now, uint64_t acked) {
  if (now - half_ >= kRateWindow / 2) {
    rates_[0] = now - half_ >= kRateWindow ? 0 : rates_[1];
    rates_[1] = 0;
    half_ = now;
  }
  if (nMarks_ == 0 || now - marks_[nMarks_ - 1].at >= kRateSpan / kSpanSteps) {
    if (nMarks_ == kSpanSteps + 1) {
      std::copy(marks_ + 1, marks_ + nMarks_, marks_);
      nMarks_--;
    }
    marks_[nMarks_++] = {now, acked};
  }
  const mark& first = marks_[0];
  const auto span = now - first.at;
  if (span >= kRateSpan / 2) {
    const double secs = std::chrono::duration<double>(span).count();
    rates_[1] = std::max(rates_[1], static_cast<uint64_t>(static_cast<double>(acked - first.acked) / secs));
  }
}

uint64_t paceRate::rate() const { return std::max(rates_[0], rates_[1]); }

bool pace::look(int fd, Clock::time_point now) {
  int held = 0;
  if (::ioctl(fd, TIOCOUTQ, &held) != 0 || held < 0) return false;
  tcp_info ti{};
  socklen_t len = sizeof ti;
  if (getsockopt(fd, IPPROTO_TCP, TCP_INFO, &ti, &len) != 0) return false;
  observe({.inFlight = static_cast<size_t>(held),
           .acked = ti.tcpi_bytes_acked,
           .srtt = std::chrono::microseconds(ti.tcpi_rtt),
           .minRtt = std::chrono::microseconds(ti.tcpi_min_rtt),
           .delivery = ti.tcpi_delivery_rate},
          now);
  return true;
}

void pace::observe(const paceReading& r, Clock::time_point now) {
  inFlight_ = r.inFlight;
  srtt_ = r.srtt;
  minRtt_ = r.minRtt;
  delivery_ = r.delivery;
  rate_.add(now, r.acked);
  if (r.acked != acked_ || inFlight_ == 0) {
    acked_ = r.acked;
    ackedAt_ = now;
  }
  const Clock::time_point before = at_;
  at_ = now;
  if (draining_) {
    // Drained once what is in flight is what the link drains in its shortest round trip; then,
    // for a round trip or kDrainFor, what it held in flight over what it delivered is its round
    // trip now (Little's law: a queue's bytes over their rate), unsmoothed, whatever the path.
    if (!drainedLow_ && inFlight_ <= drainBound()) {
      drainedLow_ = true;
      drainLowAt_ = now;
      drainAcked_ = r.acked;
      flightSecs_ = 0;
    } else if (drainedLow_) {
      flightSecs_ += static_cast<double>(inFlight_) * std::chrono::duration<double>(now - before).count();
    }
    const bool measured = drainedLow_ && now - drainLowAt_ >= std::max<Clock::duration>(kDrainFor, srtt_);
    if (measured || now - drainedAt_ >= kDrainEvery) {
      draining_ = false;
      drainedAt_ = now;
      own_ = srtt_;
      drainFlight_ = 0;
      if (measured && r.acked > drainAcked_) {
        const auto held = std::chrono::duration<double>(flightSecs_ / static_cast<double>(r.acked - drainAcked_));
        own_ = std::max(minRtt_, std::chrono::duration_cast<std::chrono::microseconds>(held));
        drainFlight_ = flightSecs_ / std::chrono::duration<double>(now - drainLowAt_).count();
      }
      // The round trip read before was mostly the link's queue, of what the pace gave it, and the
      // link went on delivering at its rate with little in flight: it is full, and headroom would
      // only fill its queue. A link with room delivers less while drained (little in flight over
      // a long or jittering round trip), and keeps its headroom.
      full_ = measured && drainSrtt_ > own_ + kPaceQueueFor &&
              static_cast<double>(r.acked - drainAcked_) >=
                  kFullShare * static_cast<double>(rate()) * std::chrono::duration<double>(now - drainLowAt_).count();
    }
  } else if (own_.count() > 0 && srtt_.count() > 0) {
    own_ = std::min(own_, srtt_);
  }
  const bool heldLately = everHeld_ && now - heldAt_ < kDrainEvery;
  // A link that takes all it is given for a while has room again, whatever it had.
  if (!heldLately) full_ = false;
  // Held back lately, by a round trip well over the one last shown drained: either the route is
  // longer now (a drain shows the same round trip, and costs a moment) or the link's queue holds
  // what the pace gave it (a drain empties it, and shows a short one).
  const bool drainedLately = drainedAt_ != Clock::time_point{} && now - drainedAt_ < kDrainEvery;
  if (!draining_ && heldLately && !drainedLately && srtt_ > own() + kPaceQueueFor) {
    draining_ = true;
    drainSrtt_ = srtt_;
    drainedLow_ = false;
    drainedAt_ = now;
  }
}

bool pace::holds(size_t batched, Clock::time_point now) {
  if (inFlight_ + batched < bound()) return false;
  // What waits while the link drains is the drain's doing, not the link's.
  if (!draining_) {
    everHeld_ = true;
    heldAt_ = now;
  }
  return true;
}

std::chrono::microseconds pace::roundTrip() const {
  if (!full_ || rate() == 0) return own();
  // A full link delivered what was in flight while it drained at its rate: that took part of
  // the round trip it showed, and is no part of the path's.
  const std::chrono::duration<double> path =
      std::chrono::duration<double>(own()) - std::chrono::duration<double>(drainFlight_ / static_cast<double>(rate()));
  return std::max(minRtt_, std::chrono::duration_cast<std::chrono::microseconds>(path));
}

size_t pace::bound() const {
  if (draining_) return drainBound();
  // A full link is bounded to what it drains in its own round trip and a moment, without
  // headroom: what waits, waits here.
  return paceBound(rate(), roundTrip(), full_ ? 1.0 : kPaceGain);
}

size_t pace::drainBound() const {
  const double secs = std::chrono::duration<double>(minRtt_).count();
  return std::max(kMinInFlight, static_cast<size_t>(static_cast<double>(rate()) * secs));
}

pace::Clock::time_point pace::again() const {
  const size_t b = bound();
  const size_t surplus = inFlight_ > b ? inFlight_ - b : 0;
  // The rate measured is what this side sent, which a fast link carries with room to spare: a
  // burst past the bound (a crowd's chat lines, each a few KiB) drains as fast as the link
  // delivers, which the kernel measures as each acknowledgement comes, not at the usual pace.
  // A peer that takes nothing in (a stalled one) is looked at seldom: only its own reading
  // changes anything.
  return at_ + paceWait(surplus, std::max(rate(), delivery_), at_ - ackedAt_ > kPaceLongest);
}

}  // namespace transport
