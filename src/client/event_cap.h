// A server can send events in any number; what the client queues and what the play screen reacts
// to stop at bounds. Past one the newest are kept, kills before any other kind: a kill is a feed
// line, a reward or a death, the rest are sparks and sounds of a moment.
#pragma once

#include <cstddef>
#include <vector>

#include "sim/event.h"

namespace client {

// Events queued between two drains: a real host sends at most 4,096 a snapshot and a poll
// applies at most kMaxPolledSnapshots, so only a hostile one comes near this.
inline constexpr size_t kMaxQueuedEvents = 8 * 4096;

// Keeps at most n of the events, in arrival order: the newest kills, then the newest of the rest
// in the room the kills leave.
void KeepEvents(std::vector<sim::Event>& events, size_t n);

}  // namespace client
