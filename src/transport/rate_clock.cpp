/*
 * Holds a frame still arriving to a moving deadline: its start, the grace, and the time the
 * slowest link needs for the bytes so far. ProgressAt and Behind both take that deadline from
 * PacedUntil, so they agree.
 */
#include "transport/rate_clock.h"

#include <algorithm>

#include "base/format.h"
#include "transport/slowest_link.h"

namespace transport {
namespace {

using clock = std::chrono::steady_clock;

constexpr uint64_t kHeader = 4;

// What has come of the frame now arriving, its header included.
uint64_t frameRead(const Arrived& a) { return a.FrameLen > 0 ? a.FrameHave + kHeader : 0; }

}  // namespace

std::optional<clock::time_point> PacedUntil(const Arrived& a) {
  if (a.FrameAt == clock::time_point()) return std::nullopt;
  // With 999,996 body bytes and the 4-byte header, 1,000,000 bytes take 10 s, so the deadline is
  // 14 s after the start.
  return a.FrameAt + std::chrono::duration_cast<clock::duration>(kPaceGrace + SlowestLinkCarries(frameRead(a)));
}

clock::time_point ProgressAt(const Arrived& a) {
  const std::optional<clock::time_point> paced = PacedUntil(a);
  return paced ? std::min(a.At, *paced) : a.At;
}

bool Behind(const Arrived& a, clock::time_point t) {
  const std::optional<clock::time_point> paced = PacedUntil(a);
  return paced && t > *paced;
}

std::string BehindWords(const Arrived& a, clock::time_point t) {
  // The min keeps the elapsed time at zero when t is before the frame's start.
  const auto took = std::chrono::duration_cast<std::chrono::seconds>(t - std::min(t, a.FrameAt));
  if (a.FrameLen == 0) {
    return base::Sprintf("part of a message's header in %d s, where the game needs %d kB/s", took.count(),
                         kSlowestLink / 1000);
  }
  return base::Sprintf("%d of a message's %d bytes in %d s, where the game needs %d kB/s", a.FrameHave, a.FrameLen,
                       took.count(), kSlowestLink / 1000);
}

}  // namespace transport
