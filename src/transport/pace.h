// How much a TCP connection may keep in flight (unsent or unacknowledged in its kernel) before its
// replaceable messages wait in its own queue: what its link drains in a short time. A link slower
// than what it is sent then queues the surplus on this side, where a newer snapshot replaces an
// older one, and never in the network's queue (a home router's holds a second or more), where
// every snapshot would wait behind all those before it.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>

namespace transport {

// In flight beyond the link's shortest round trip: what it drains in this long. Short enough that
// a snapshot handed now is shown well within a tenth of a second more than the link itself takes,
// long enough that the link never idles waiting for the next while acknowledgements come back.
inline constexpr std::chrono::milliseconds kPaceQueueFor{25};
// The bound is never below this, so that a link whose rate is not yet known (or a slow one) still
// has a snapshot or so in flight and its rate can be seen.
inline constexpr size_t kMinInFlight = 3u << 10;
// The link's rate is what the peer acknowledged over the last kRateSpan (a shaper's burst, or a
// stretch of acknowledgements that come at once, count for little over it), and its largest such
// measure within kRateWindow: a lull of the arena (fewer bytes to send) leaves it as it was, a link
// that slows down is followed within the window.
inline constexpr std::chrono::milliseconds kRateSpan{200};
inline constexpr std::chrono::milliseconds kRateWindow{1000};
// A connection held back looks again after about the time its surplus takes to drain, within
// these; one whose peer acknowledged nothing for the longest looks again only after it.
inline constexpr std::chrono::milliseconds kPaceShortest{1};
inline constexpr std::chrono::milliseconds kPaceLongest{100};

// One connection's view of its link, read from its socket; the connection's writer only.
class pace {
 public:
  using Clock = std::chrono::steady_clock;

  // Reads the socket's queue and the kernel's measures of the link; false when it cannot (not
  // TCP), the link then unbounded.
  bool look(int fd, Clock::time_point now);
  // Bytes in the kernel, unsent or unacknowledged, at the last look.
  size_t inFlight() const { return inFlight_; }
  // What may be in flight before a replaceable message waits.
  size_t bound() const;
  // The link's rate, bytes a second (0 until half a span has been seen).
  uint64_t rate() const;
  // When a connection held back at the last look should look again.
  Clock::time_point again() const;

  // The rule alone, for its tests: the bound for a rate and a shortest round trip.
  static size_t boundFor(uint64_t rate, std::chrono::microseconds minRtt);

 private:
  size_t inFlight_ = 0;
  std::chrono::microseconds minRtt_{0};
  uint64_t delivery_ = 0;  // the kernel's latest measure of what the link delivers, bytes a second
  // The largest rate measured in each half of the window, the current half last.
  uint64_t rates_[2] = {0, 0};
  Clock::time_point half_{};
  uint64_t acked_ = 0;           // bytes the peer acknowledged, at the last look
  Clock::time_point ackedAt_{};  // when that last grew
  // What the peer had acknowledged at looks at least kRateSpan / kSpanSteps apart, oldest first.
  static constexpr size_t kSpanSteps = 16;
  struct ackedMark {
    Clock::time_point at;
    uint64_t acked;
  };
  ackedMark marks_[kSpanSteps + 1] = {};
  size_t nMarks_ = 0;
  Clock::time_point at_{};
};

}  // namespace transport
