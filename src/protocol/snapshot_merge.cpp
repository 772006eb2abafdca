#include "protocol/snapshot_merge.h"

#include <algorithm>

#include "snapshot/keep_events.h"
#include "protocol/envelope.h"
#include "protocol/messages_wire.h"

namespace protocol {

// A server message read for its snapshot's events alone: the wire matches fields by name, so
// those these records lack (ships, projectiles, the mode, every other kind) are read past.
struct eventsOnly {
  std::vector<sim::Event> Events;
};
struct eventsMsg {
  ServerKind Kind = 0;
  std::shared_ptr<eventsOnly> Snapshot;
};
VEXAL_WIRE_RECORD(eventsOnly, "snapshot.World",
                  {"Events", &eventsOnly::Events, recordstream::MaxCount(snapshot::kMaxEvents)})
VEXAL_WIRE_RECORD(eventsMsg, "protocol.ServerMsg", {"Kind", &eventsMsg::Kind},
                  {"Snapshot", &eventsMsg::Snapshot, recordstream::MaxHeld(kMaxSnapshotHeld)})

// The lists read past are bounded only as the longest a snapshot may hold: they take no memory.
constexpr recordstream::Limits kPastLimits{.held = kServerLimits.held,
                                           .count = snapshot::kMaxBullets,
                                           .text = kServerLimits.text,
                                           .definitions = kServerLimits.definitions};

base::Result<std::vector<sim::Event>> DecodeSnapshotEvents(std::span<const uint8_t> bytes) {
  eventsMsg m;
  if (base::Status st = decode(bytes, m, kMaxDecoded, kPastLimits); !st.ok()) return st.error();
  if (m.Kind != ServerSnapshot || m.Snapshot == nullptr) return base::Error("protocol: not a snapshot");
  return std::move(m.Snapshot->Events);
}

// Any dropped snapshot may hold a kill, so each is decoded. What they carry is cut to the bound
// as it grows, which keeps what a cut of the whole would keep: only newer events follow.
bool MergeSnapshotEvents(std::span<const std::vector<uint8_t>> dropped, std::vector<uint8_t>& next) {
  if (dropped.empty()) return true;
  base::Result<ServerMsg> m = DecodeServer(next);
  if (!m.ok() || m->Kind != ServerSnapshot || m->Snapshot == nullptr) return false;
  std::vector<sim::Event>& own = m->Snapshot->Events;
  const size_t bound = std::max(kMaxMergedEvents, own.size());
  std::vector<sim::Event> merged;
  for (const std::vector<uint8_t>& bytes : dropped) {
    base::Result<std::vector<sim::Event>> d = DecodeSnapshotEvents(bytes);
    if (!d.ok()) continue;
    std::vector<sim::Event>& events = *d;
    merged.insert(merged.end(), std::make_move_iterator(events.begin()), std::make_move_iterator(events.end()));
    if (merged.size() >= 2 * bound) snapshot::KeepEvents(merged, bound);
  }
  if (merged.empty()) return true;
  merged.insert(merged.end(), std::make_move_iterator(own.begin()), std::make_move_iterator(own.end()));
  snapshot::KeepEvents(merged, bound);
  own = std::move(merged);
  std::vector<uint8_t> out;
  const bool compressed = next.size() > 1 && next[1] != 0;
  if (!EncodeServerTo(*m, compressed, out).ok()) return false;
  next = std::move(out);
  return true;
}

}  // namespace protocol
