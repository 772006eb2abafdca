// A server can send events in any number; what the client queues and what the play screen reacts
// to stop at bounds, kills first (see snapshot::KeepEvents).
#pragma once

#include <cstddef>

#include "snapshot/keep_events.h"

namespace client {

// Events queued between two drains: a real host sends at most 4,096 a snapshot and a poll
// applies at most kMaxPolledSnapshots, so only a hostile one comes near this.
inline constexpr size_t kMaxQueuedEvents = 8 * 4096;

using snapshot::KeepEvents;

}  // namespace client
