#include "snapshot/world.h"

namespace snapshot {

void World::Reindex() {
  index_.clear();
  // A repeated id maps to its last position.
  for (size_t i = 0; i < Ships.size(); i++) index_[Ships[i].ID] = i;
}

const Ship* World::ShipByID(uint64_t id) const {
  if (id == 0) return nullptr;
  auto it = index_.find(id);
  // A stale index (Ships replaced without Reindex) must not read past the list.
  if (it == index_.end() || it->second >= Ships.size()) return nullptr;
  return &Ships[it->second];
}

Ship* World::ShipByID(uint64_t id) {
  return const_cast<Ship*>(static_cast<const World*>(this)->ShipByID(id));
}

}  // namespace snapshot
