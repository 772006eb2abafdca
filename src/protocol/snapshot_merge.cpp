#include "protocol/snapshot_merge.h"

#include <algorithm>

#include "protocol/keep_events.h"
#include "protocol/messages.h"

namespace protocol {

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
    base::Result<ServerMsg> d = DecodeServer(bytes);
    if (!d.ok() || d->Kind != ServerSnapshot || d->Snapshot == nullptr) continue;
    std::vector<sim::Event>& events = d->Snapshot->Events;
    merged.insert(merged.end(), std::make_move_iterator(events.begin()), std::make_move_iterator(events.end()));
    if (merged.size() >= 2 * bound) KeepEvents(merged, bound);
  }
  if (merged.empty()) return true;
  merged.insert(merged.end(), std::make_move_iterator(own.begin()), std::make_move_iterator(own.end()));
  KeepEvents(merged, bound);
  own = std::move(merged);
  std::vector<uint8_t> out;
  const bool compressed = next.size() > 1 && next[1] != 0;
  if (!EncodeServerTo(*m, compressed, out).ok()) return false;
  next = std::move(out);
  return true;
}

}  // namespace protocol
