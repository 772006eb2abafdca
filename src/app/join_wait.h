// How long a join waits for its answer. A host builds and compresses a big map's answer before its
// first byte leaves, which the first wait covers; the answer then takes seconds to minutes to
// arrive (tens of MB for the largest grid), so the wait starts again whenever more of it arrives;
// and once its frame has announced its length, the whole of it must have come by the time the
// slowest link a guest may join over carries that much after the first wait. A server that sends
// nothing for the wait, or trickles slower than that link, has timed out.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <utility>

#include "client/client.h"
#include "transport/conn.h"
#include "transport/slowest_link.h"

namespace app {

// The slowest link a guest may join over: the one the transport, the client and the host read.
using transport::kSlowestLink;
inline constexpr uint64_t kFrameHeader = 4;
// The first byte of the largest map's answer leaves its host some 4 s after the join on a busy
// machine: a join waits twice that for it, short of a joined client's own silence limit, so that
// a silent server is told as a join that timed out.
inline constexpr auto kFirstByteWait = std::chrono::seconds(8);
static_assert(kFirstByteWait < client::kSilenceLimit);

struct joinWait {
  using clock = std::chrono::steady_clock;
  using Now = std::function<clock::time_point()>;

  joinWait(clock::duration wait, clock::duration first, Now now = &clock::now)
      : wait(wait), first(first), now(std::move(now)), started(this->now()), deadline(started + first) {}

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
    return t > deadline || t - started > first + carried;
  }

  // The answer's announced length (0 until its header was seen) and how much of it has come.
  std::pair<uint64_t, uint64_t> Shown(const transport::Arrived& a) const {
    if (a.FrameLen > 0 && a.FrameLen == announced) return {announced, a.FrameHave};
    return {announced, announced};  // whole (what follows it is not the answer), or not begun
  }

  clock::duration wait;
  clock::duration first;
  Now now;
  clock::time_point started;
  clock::time_point deadline;
  uint64_t seen = 0;
  uint64_t announced = 0;  // the longest frame length seen
};

}  // namespace app
