#include "protocol/snapshot_merge.h"

#include "protocol/messages.h"

namespace protocol {

bool MergeSnapshotEvents(std::span<const std::vector<uint8_t>> dropped, std::vector<uint8_t>& next) {
  std::vector<sim::Event> events;
  for (const std::vector<uint8_t>& d : dropped) {
    base::Result<ServerMsg> m = DecodeServer(d);
    if (!m.ok() || m->Kind != ServerSnapshot || m->Snapshot == nullptr) continue;
    events.insert(events.end(), std::make_move_iterator(m->Snapshot->Events.begin()),
                  std::make_move_iterator(m->Snapshot->Events.end()));
  }
  if (events.empty()) return true;
  base::Result<ServerMsg> m = DecodeServer(next);
  if (!m.ok() || m->Kind != ServerSnapshot || m->Snapshot == nullptr) return false;
  std::vector<sim::Event>& own = m->Snapshot->Events;
  const size_t room = own.size() >= kMaxMergedEvents ? 0 : kMaxMergedEvents - own.size();
  const size_t skip = events.size() > room ? events.size() - room : 0;
  own.insert(own.begin(), std::make_move_iterator(events.begin() + static_cast<std::ptrdiff_t>(skip)),
             std::make_move_iterator(events.end()));
  std::vector<uint8_t> out;
  const bool compressed = next.size() > 1 && next[1] != 0;
  if (!EncodeServerTo(*m, compressed, out).ok()) return false;
  next = std::move(out);
  return true;
}

}  // namespace protocol
