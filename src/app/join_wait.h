// How long a join waits for its answer. A host builds and compresses a big map's answer before its
// first byte leaves, which the first wait covers; the answer then takes seconds to minutes to
// arrive (tens of MB for the largest grid), so the wait starts again whenever more of it arrives,
// but only as far as the slowest link a guest may join over would have carried it (see
// transport::ProgressAt): an answer that falls behind that link is no progress. A server that
// sends nothing for the wait, or trickles slower than that link, has timed out.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>

#include "base/format.h"
#include "client/client.h"
#include "transport/conn.h"
#include "transport/rate_clock.h"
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
      : wait(wait), first(first), now(std::move(now)), started(this->now()) {}

  // Whether the wait is over, given what has arrived so far (its times on this wait's clock).
  bool Over(const transport::Arrived& a) {
    const clock::time_point t = now();
    if (a.FrameLen > 0) announced = std::max(announced, a.FrameLen);
    if (a.Bytes == 0) return t - started > first;
    const clock::time_point progress = transport::ProgressAt(a);
    if (t - std::max(started, progress) <= wait) return false;
    // Bytes that went on coming slower than the slowest link are named; none at all is silence.
    if (progress < a.At) slow = transport::BehindWords(a, t);
    return true;
  }

  // Why the wait is over, for a join to addr.
  std::string Failure(const std::string& addr) const {
    if (slow.empty()) return base::Sprintf("timed out joining %s", addr);
    return base::Sprintf("timed out joining %s: the server sends too slowly (%s)", addr, slow);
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
  uint64_t announced = 0;  // the longest frame length seen
  std::string slow;        // how the answer fell behind the slowest link, when it did
};

}  // namespace app
