// How much a TCP connection may keep in flight (unsent or unacknowledged in its kernel) before its
// replaceable messages wait in its own queue: what its link drains in about a round trip. A link
// slower than what it is sent then queues the surplus on this side, where a newer snapshot
// replaces an older one, and never in the network's queue (a home router's holds a second or
// more), where every snapshot would wait behind all those before it.
//
// The round trip is the one the link has now, not the shortest it ever had: a route that grows
// longer, or a wireless link whose round trips jitter, is still filled. The rate is capped by the
// pace itself (the link carries only what it is given), so the bound leaves headroom over it: a
// link with room shows a higher rate a round trip later. But what a full link queues of the
// pace's own raises its smoothed round trip too, and a bound that followed that would fill the
// network's queue. So while messages are held back and the smoothed round trip reads well over
// the one the link last showed drained, it is let drain for a moment, and what it then holds in flight
// over what it delivers (Little's law, unsmoothed) is its round trip now: a longer route shows
// the same round trip drained, a full link a short one. A link whose own queue held what it was
// given, and that delivered at about its rate while drained, is full: it is bounded without the headroom, by the round trip it showed less what was
// in flight took to drain at its rate (at least the kernel's shortest), as long as messages keep
// being held back for it.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>

namespace transport {

// In flight beyond the link's round trip: what it drains in this long. Short enough that a
// snapshot handed now is shown well within a tenth of a second more than the link itself takes,
// long enough that the link never idles waiting for the next while acknowledgements come back.
inline constexpr std::chrono::milliseconds kPaceQueueFor{25};
// The headroom over the measured rate: a link with room shows a quarter more a round trip later.
inline constexpr double kPaceGain = 1.25;
// The bound is never below this, so that a link whose rate is not yet known (or a slow one) still
// has a snapshot or so in flight and its rate can be seen.
inline constexpr size_t kMinInFlight = 3u << 10;
// The link's rate is what the peer acknowledged over the last kRateSpan (a shaper's burst, or a
// stretch of acknowledgements that come at once, count for little over it), and its largest such
// measure within kRateWindow: a lull of the arena (fewer bytes to send) leaves it as it was, a link
// that slows down is followed within the window.
inline constexpr std::chrono::milliseconds kRateSpan{200};
inline constexpr std::chrono::milliseconds kRateWindow{1000};
// While messages were held back within kDrainEvery and the smoothed round trip reads more than
// kPaceQueueFor over the one the link last showed drained, the link is let drain, at most once every
// kDrainEvery: the bound is what the link drains in its shortest round trip until what is in
// flight is down to it, and stays so for kDrainFor or the smoothed round trip, whichever is
// longer (a round trip's acknowledgements at least), or kDrainEvery in all at most.
inline constexpr std::chrono::milliseconds kDrainEvery{2000};
// A link that delivered at least this share of its rate while drained is full: its rate is its
// own, not what the pace let it carry.
inline constexpr double kFullShare = 0.5;
inline constexpr std::chrono::milliseconds kDrainFor{200};
// A connection held back looks again after about the time its surplus takes to drain, within
// these; one whose peer acknowledged nothing for the longest looks again only after it.
inline constexpr std::chrono::milliseconds kPaceShortest{1};
inline constexpr std::chrono::milliseconds kPaceLongest{100};

// The bound for a rate (bytes a second) and a round trip: the rate with its headroom (gain), over
// the round trip and kPaceQueueFor, at least kMinInFlight.
size_t paceBound(uint64_t rate, std::chrono::microseconds rtt, double gain = kPaceGain);
// How long a connection held back with surplus bytes over its bound waits before it looks again,
// at rate (0: not known); a peer that takes nothing in waits the longest.
std::chrono::nanoseconds paceWait(size_t surplus, uint64_t rate, bool takesNothing);

// The largest rate the peer's acknowledgements show over kRateSpan within kRateWindow, from the
// count of acknowledged bytes read now and then.
class paceRate {
 public:
  using Clock = std::chrono::steady_clock;
  void add(Clock::time_point now, uint64_t acked);
  // Bytes a second; 0 until half a span has been seen.
  uint64_t rate() const;

 private:
  // The largest rate measured in each half of the window, the current half last: the older half
  // is forgotten as a new one begins, so a measure counts for between one half and the whole.
  uint64_t rates_[2] = {0, 0};
  Clock::time_point half_{};
  // What the peer had acknowledged at reads at least kRateSpan / kSpanSteps apart, oldest first.
  static constexpr size_t kSpanSteps = 16;
  struct mark {
    Clock::time_point at;
    uint64_t acked;
  };
  mark marks_[kSpanSteps + 1] = {};
  size_t nMarks_ = 0;
};

// What the kernel tells of a connection's link at one look.
struct paceReading {
  size_t inFlight = 0;                   // unsent or unacknowledged bytes
  uint64_t acked = 0;                    // bytes the peer acknowledged, ever
  std::chrono::microseconds srtt{0};     // smoothed round trip
  std::chrono::microseconds minRtt{0};   // the shortest round trip the kernel has seen
  uint64_t delivery = 0;                 // what the link delivers now, bytes a second
};

// One connection's view of its link; the connection's writer only.
class pace {
 public:
  using Clock = std::chrono::steady_clock;

  // Reads the socket's queue and the kernel's measures of the link; false when it cannot (not
  // TCP), the link then unbounded.
  bool look(int fd, Clock::time_point now);
  // Takes in one look's reading (what look does once it has read the socket).
  void observe(const paceReading& r, Clock::time_point now);
  // Whether batched bytes more than what is in flight reach the bound, so that a replaceable
  // message waits; noted, as what may let the link drain.
  bool holds(size_t batched, Clock::time_point now);
  // Bytes in the kernel, unsent or unacknowledged, at the last look.
  size_t inFlight() const { return inFlight_; }
  // What may be in flight before a replaceable message waits.
  size_t bound() const;
  // The link's rate, bytes a second (0 until half a span has been seen).
  uint64_t rate() const { return rate_.rate(); }
  // The round trip the bound allows for now.
  std::chrono::microseconds roundTrip() const;
  // Whether the link is let drain now.
  bool draining() const { return draining_; }
  // When a connection held back at the last look should look again.
  Clock::time_point again() const;

 private:
  // The bound while the link drains: what it drains in its shortest round trip.
  size_t drainBound() const;

  size_t inFlight_ = 0;
  paceRate rate_;
  std::chrono::microseconds srtt_{0}, minRtt_{0};
  uint64_t delivery_ = 0;  // the kernel's latest measure of what the link delivers
  // The link's own round trip: the one it showed at the end of the last drain (the smoothed one,
  // when it delivered nothing meanwhile), or any smaller smoothed one read since; zero before
  // the first drain, when the kernel's shortest stands for it.
  std::chrono::microseconds own_{0};
  std::chrono::microseconds own() const { return own_.count() > 0 ? own_ : minRtt_; }
  // The last drain showed the link's queue holding what the pace gave it, and messages have been
  // held back since.
  bool full_ = false;
  std::chrono::microseconds drainSrtt_{0};  // the smoothed round trip as the drain began
  double drainFlight_ = 0;                    // bytes in flight, on average, while it was drained
  uint64_t acked_ = 0;           // bytes the peer acknowledged, at the last look
  Clock::time_point ackedAt_{};  // when that last grew
  bool everHeld_ = false;
  Clock::time_point heldAt_{};     // when a message last waited for the link
  // Whether the link is let drain, since when (or when that last ended), and since when what is in
  // flight is what it drains in its shortest round trip.
  bool draining_ = false;
  Clock::time_point drainedAt_{};
  bool drainedLow_ = false;
  Clock::time_point drainLowAt_{};
  uint64_t drainAcked_ = 0;  // acknowledged bytes, and byte-seconds in flight, since
  double flightSecs_ = 0;
  Clock::time_point at_{};
};

}  // namespace transport
