/*
 * Trims an event list in place: counts the kills to share out the room, marks survivors from the
 * newest back, then closes the gaps in arrival order.
 */
#include "snapshot/keep_events.h"

#include <algorithm>

namespace snapshot {

void KeepEvents(std::vector<sim::Event>& events, size_t n) {
  if (events.size() <= n) return;
  auto isKill = [](const sim::Event& e) { return e.Type == sim::EventKill; };
  const size_t kills = static_cast<size_t>(std::count_if(events.begin(), events.end(), isKill));
  size_t killRoom = std::min(kills, n);
  size_t otherRoom = n - killRoom;
  std::vector<bool> keep(events.size());
  // Backwards, so the newest take the room: kill, a, b, kill with n = 3 leaves one place for the
  // others, and b gets it.
  for (size_t i = events.size(); i-- > 0 && killRoom + otherRoom > 0;) {
    size_t& room = isKill(events[i]) ? killRoom : otherRoom;
    if (room == 0) continue;
    room--;
    keep[i] = true;
  }
  size_t kept = 0;
  for (size_t i = 0; i < events.size(); i++) {
    if (!keep[i]) continue;
    if (kept != i) events[kept] = std::move(events[i]);
    kept++;
  }
  events.resize(kept);
}

}  // namespace snapshot
