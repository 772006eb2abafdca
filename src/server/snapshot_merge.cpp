/*
 * Gathers the events of the dropped messages first, and decodes and re-encodes the newer one only
 * when there are some to add.
 */
#include "server/snapshot_merge.h"

#include "protocol/messages.h"

namespace server {

bool mergeSnapshotEvents(std::span<const std::vector<uint8_t>> dropped, std::vector<uint8_t>& next) {
  std::vector<sim::Event> events;
  for (const std::vector<uint8_t>& d : dropped) {
    base::Result<protocol::ServerMsg> m = protocol::DecodeServer(d);
    if (!m.ok() || m->Kind != protocol::ServerSnapshot || m->Snapshot == nullptr) continue;
    events.insert(events.end(), std::make_move_iterator(m->Snapshot->Events.begin()),
                  std::make_move_iterator(m->Snapshot->Events.end()));
  }
  // Here next has not been decoded, so true does not mean that it is a readable snapshot.
  if (events.empty()) return true;
  base::Result<protocol::ServerMsg> m = protocol::DecodeServer(next);
  if (!m.ok() || m->Kind != protocol::ServerSnapshot || m->Snapshot == nullptr) return false;
  std::vector<sim::Event>& own = m->Snapshot->Events;
  // Dropped events {1, 2} and {3} with own {4} become 1, 2, 3, 4.
  own.insert(own.begin(), std::make_move_iterator(events.begin()), std::make_move_iterator(events.end()));
  std::vector<uint8_t> out;
  const bool compressed = next.size() > 1 && next[1] != 0;
  // Encoding into a separate buffer keeps next intact if this fails.
  if (!protocol::EncodeServerTo(*m, compressed, out).ok()) return false;
  next = std::move(out);
  return true;
}

}  // namespace server
