// Price and gear views: the loadout package's pure functions over the rules received at join and
// the client's own catalog, so the menus test exactly what the server will enforce.
#include "client/client.h"

namespace client {

std::pair<loadout::Loadout, bool> Client::LoadoutByHull(std::string_view hull) const {
  for (const loadout::Loadout& l : loadouts) {
    if (l.HullType == hull) return {l, true};
  }
  return {loadout::Loadout{}, false};
}

// Points into the client's own ship state instead of copying it, and is null when there is no
// state for the id. The methods below each handle that null in their own way, so a new caller must
// too.
const loadout::ItemSet* Client::LoadoutFor(uint64_t id) const {
  const loadout::ShipState* s = shipState(id);
  return s ? &s->Items : nullptr;
}

// An unknown ship gets a default-constructed base, so Resolve still has one to work from.
loadout::BaseDef Client::BaseFor(uint64_t id) const {
  const loadout::ShipState* s = shipState(id);
  return s ? s->Base : loadout::BaseDef{};
}

int64_t Client::ItemPrice(std::string_view cat, int64_t index) const {
  return loadout::PriceOf(rules, catalog, cat, index);
}

int64_t Client::SellValue(std::string_view cat, int64_t index) const {
  return loadout::SellValueOf(rules, catalog, cat, index);
}

// An empty slot and a slot holding item 0 both give current = 0; filled is what tells them apart.
// An unknown ship counts as an empty slot.
int64_t Client::NetCost(uint64_t id, std::string_view cat, int64_t index) const {
  int64_t current = 0;
  bool filled = false;
  if (const loadout::ItemSet* set = LoadoutFor(id)) {
    if (auto it = set->find(cat); it != set->end()) {
      current = it->second;
      filled = true;
    }
  }
  return loadout::NetCostOf(rules, catalog, cat, index, current, filled);
}

int64_t Client::ShipPrice(std::string_view hull) const {
  return loadout::ShipPriceOf(rules, loadouts, hull);
}

items::Resolved Client::Resolve(uint64_t id, const loadout::ItemSet& set) const {
  return loadout::ResolveBase(catalog, set, BaseFor(id));
}

loadout::SigBlock Client::SignatureBlock(uint64_t id, std::string_view cat, int64_t index) const {
  const loadout::ItemSet* set = LoadoutFor(id);
  return loadout::SignatureBlockIn(catalog, set ? *set : loadout::ItemSet{}, cat, index);
}

std::string Client::EquippedName(uint64_t id, std::string_view cat) const {
  const loadout::ItemSet* set = LoadoutFor(id);
  if (!set) return "";
  auto it = set->find(cat);
  if (it == set->end()) return "";
  const auto& list = catalog.Items(cat);
  // The equipped index is checked against this client's catalog before use. The negative test
  // comes first because the cast to size_t would turn -1 into a huge index.
  if (it->second < 0 || it->second >= static_cast<int64_t>(list.size())) return "";
  return list[static_cast<size_t>(it->second)].Name;
}

double Client::GearPower(uint64_t id, std::string_view hull) const {
  return loadout::GearPower(&catalog, loadout::ShipID(hull), LoadoutFor(id));
}

BotProgressView Client::BotProgress(uint64_t id) const {
  const loadout::ShipState* s = shipState(id);
  if (!s) return {};
  return {s->Tier, s->TierTarget, s->Heat};
}

// The number is the tier target, not the current tier that BotProgress gives first.
std::pair<bool, double> Client::BotManual(uint64_t id) const {
  const loadout::ShipState* s = shipState(id);
  if (!s) return {false, 0};
  return {s->Manual, s->TierTarget};
}

}  // namespace client
