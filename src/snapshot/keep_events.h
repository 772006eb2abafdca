// Events come in any number; whoever holds them (a host's snapshot, a merge of dropped
// snapshots, the client's queue, the play screen) stops at a bound. Past one the newest are kept, kills before any other
// kind: a kill is a feed line, a reward or a death, the rest are sparks and sounds of a moment.
#pragma once

#include <cstddef>
#include <vector>

#include "sim/event.h"

namespace snapshot {

// Keeps at most n of the events, in arrival order: the newest kills, then the newest of the rest
// in the room the kills leave.
void KeepEvents(std::vector<sim::Event>& events, size_t n);

}  // namespace snapshot
