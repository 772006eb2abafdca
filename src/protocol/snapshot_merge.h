// A snapshot dropped before it is read, a newer one waiting, would take its events with it: the
// kill feed and the sounds of that moment. A connection that drops snapshots (the host's writer
// for one its peer reads too slowly, a client's inbox for one its game has not read yet) hands
// them to this merge instead, which moves their events into the snapshot that replaces them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "base/result.h"
#include "sim/event.h"

namespace protocol {

// The most events one merged snapshot carries, or next's own count when that is more: past it
// the events that are no kill go first, the oldest first, so that a reader stalled for minutes
// holds a bounded message, not every shot of them, and still every kill.
inline constexpr size_t kMaxMergedEvents = 4096;

// Puts the events of dropped, snapshot messages oldest first, before those of next, the newer
// snapshot that replaces them, and encodes next again as it came (plain or compressed). False,
// next untouched, when next is no snapshot this can read; a dropped message that is none
// carries nothing. The merged events never outnumber the bound or next's own, whichever is
// more, so the merge never makes a snapshot its reader refuses.
bool MergeSnapshotEvents(std::span<const std::vector<uint8_t>> dropped, std::vector<uint8_t>& next);

// The events of a snapshot message, under the same bounds as a whole decode; its ships and
// projectiles are read past, not kept. An error when it cannot be read or is no snapshot.
base::Result<std::vector<sim::Event>> DecodeSnapshotEvents(std::span<const uint8_t> bytes);

}  // namespace protocol
