// How long a join waits for its answer. A big map's answer takes seconds to minutes to arrive
// (tens of MB for the largest grid), so the wait starts again whenever more of it arrives; and
// once its frame has announced its length, the whole of it must have come by the time the slowest
// link a guest may join over carries that much, the wait to spare. A server that sends nothing for
// the wait, or trickles slower than that link, has timed out.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <utility>

#include "transport/conn.h"

namespace app {

// The slowest link a guest may join over, in bytes a second: 1 Mbit/s. The largest map's answer
// (some 20 MB on the wire) comes over it in under three minutes.
inline constexpr uint64_t kSlowestLink = 125'000;
inline constexpr uint64_t kFrameHeader = 4;

struct joinWait {
  using clock = std::chrono::steady_clock;
  using Now = std::function<clock::time_point()>;

  explicit joinWait(clock::duration wait, Now now = &clock::now)
      : wait(wait), now(std::move(now)), started(this->now()), deadline(started + wait) {}

  // Whether the wait is over, given what has arrived so far.
  bool Over(const transport::Arrived& a) {
    const clock::time_point t = now();
    if (a.Bytes != seen) {
      seen = a.Bytes;
      deadline = t + wait;
    }
    if (a.FrameLen > 0) announced = std::max(announced, a.FrameLen);
    // What the slowest link must carry: the announced frame whole, or what came (an answer that
    // arrived between two looks, its header never seen).
    const uint64_t due = std::max(announced + kFrameHeader, a.Bytes);
    const auto carried = std::chrono::duration_cast<clock::duration>(std::chrono::nanoseconds(due * (1'000'000'000 / kSlowestLink)));
    return t > deadline || t - started > wait + carried;
  }

  // The answer's announced length (0 until its header was seen) and how much of it has come.
  std::pair<uint64_t, uint64_t> Shown(const transport::Arrived& a) const {
    if (a.FrameLen > 0 && a.FrameLen == announced) return {announced, a.FrameHave};
    return {announced, announced};  // whole (what follows it is not the answer), or not begun
  }

  clock::duration wait;
  Now now;
  clock::time_point started;
  clock::time_point deadline;
  uint64_t seen = 0;
  uint64_t announced = 0;  // the longest frame length seen
};

}  // namespace app
