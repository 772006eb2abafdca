// How long a join waits for its answer. A big map's answer takes seconds to arrive and be read
// (tens of MB for the largest grid), so the wait starts again whenever more of it arrives; a
// server that sends nothing for the wait, or trickles for longer than kJoinWaitLongest, has
// timed out.
#pragma once

#include <chrono>
#include <cstdint>

namespace app {

inline constexpr auto kJoinWaitLongest = std::chrono::seconds(60);

struct joinWait {
  using clock = std::chrono::steady_clock;

  explicit joinWait(clock::duration wait)
      : wait(wait), started(clock::now()), deadline(started + wait) {}

  // Whether the wait is over, given the bytes arrived so far.
  bool Over(uint64_t received) {
    const clock::time_point now = clock::now();
    if (received != seen) {
      seen = received;
      deadline = now + wait;
    }
    return now > deadline || now - started > kJoinWaitLongest;
  }

  clock::duration wait;
  clock::time_point started;
  clock::time_point deadline;
  uint64_t seen = 0;
};

}  // namespace app
