// Snapshots that a stalled TCP connection drops unsent, a newer one waiting, would take their
// events with them: the kill feed and the sounds of that moment. The connection hands the dropped
// ones to this merge instead, which moves their events into the snapshot that replaces them.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace server {

// Puts the events of dropped, snapshot messages oldest first, before those of next, the newer
// snapshot that replaces them, and encodes next again as it came (plain or compressed). False,
// next untouched, when next is no snapshot this can read; a dropped message that is none
// carries nothing. Runs on the connection's writer thread.
bool mergeSnapshotEvents(std::span<const std::vector<uint8_t>> dropped, std::vector<uint8_t>& next);

}  // namespace server
