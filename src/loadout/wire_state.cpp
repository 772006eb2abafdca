/*
 * Builds the view of the world that goes to a client: first the money, log and hulls of one pilot,
 * then the ships, which do not depend on who asks. Both fill functions clear their target first,
 * so a caller may pass in an object it has used before.
 */
#include "loadout/manager.h"

namespace loadout {

State Manager::WireStateFor(const sim::Ship* s) {
  State st;
  WirePilotInto(s, st);
  WireShipsInto(st.Ships);
  return st;
}

void Manager::WirePilotInto(const sim::Ship* s, State& st) {
  st.Money = 0;
  st.PilotLog.clear();
  st.OwnedHulls.clear();
  // A null ship, or one without a pilot record, ends up with no money, log or hulls.
  if (s == nullptr) return;
  if (const pilot* p = pilotOf(*s)) {
    st.Money = p->money;
    st.PilotLog = p->pilotLog;
    st.OwnedHulls.assign(p->ownedHulls.begin(), p->ownedHulls.end());
  }
}

void Manager::WireShipsInto(std::vector<ShipState>& ships) {
  ships.clear();
  ships.reserve(world->Ships.size());
  // Every bot's target is measured against the same humans: their gear is walked once.
  const double opponents = botProg.empty() ? 0 : opponentBaseline();
  for (auto& owned : world->Ships) {
    const sim::Ship& ship = *owned;
    ShipState ss;
    ss.ID = ship.ID;
    if (auto it = shipBase.find(ship.ID); it != shipBase.end()) {
      ss.Base = it->second.pub();
    }
    ss.Items = LoadoutFor(ship);
    if (auto it = botProg.find(ship.ID); it != botProg.end()) {
      ss.Tier = it->second.lastKit;
      ss.TierTarget = targetTier(ship, opponents);
      ss.Heat = it->second.pressure;
      ss.Manual = it->second.manual;
    }
    ships.push_back(std::move(ss));
  }
}

}  // namespace loadout
