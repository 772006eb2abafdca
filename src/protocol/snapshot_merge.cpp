#include "protocol/snapshot_merge.h"

#include "protocol/messages.h"

namespace protocol {

// Only the newest carried events can survive the bound, so the dropped snapshots are decoded
// newest first and no further than the room next leaves: a burst of hundreds dropped at once
// costs the decode of the few whose events are kept, not of all of them.
bool MergeSnapshotEvents(std::span<const std::vector<uint8_t>> dropped, std::vector<uint8_t>& next) {
  if (dropped.empty()) return true;
  base::Result<ServerMsg> m = DecodeServer(next);
  if (!m.ok() || m->Kind != ServerSnapshot || m->Snapshot == nullptr) return false;
  std::vector<sim::Event>& own = m->Snapshot->Events;
  const size_t room = own.size() >= kMaxMergedEvents ? 0 : kMaxMergedEvents - own.size();
  std::vector<std::vector<sim::Event>> kept;  // newest dropped first, each its newest events
  size_t taken = 0;
  for (size_t i = dropped.size(); i-- > 0 && taken < room;) {
    base::Result<ServerMsg> d = DecodeServer(dropped[i]);
    if (!d.ok() || d->Kind != ServerSnapshot || d->Snapshot == nullptr) continue;
    std::vector<sim::Event>& events = d->Snapshot->Events;
    if (events.empty()) continue;
    const size_t skip = events.size() > room - taken ? events.size() - (room - taken) : 0;
    events.erase(events.begin(), events.begin() + static_cast<std::ptrdiff_t>(skip));
    taken += events.size();
    kept.push_back(std::move(events));
  }
  if (taken == 0) return true;
  std::vector<sim::Event> merged;
  merged.reserve(taken + own.size());
  for (auto it = kept.rbegin(); it != kept.rend(); ++it) {
    merged.insert(merged.end(), std::make_move_iterator(it->begin()), std::make_move_iterator(it->end()));
  }
  merged.insert(merged.end(), std::make_move_iterator(own.begin()), std::make_move_iterator(own.end()));
  own = std::move(merged);
  std::vector<uint8_t> out;
  const bool compressed = next.size() > 1 && next[1] != 0;
  if (!EncodeServerTo(*m, compressed, out).ok()) return false;
  next = std::move(out);
  return true;
}

}  // namespace protocol
