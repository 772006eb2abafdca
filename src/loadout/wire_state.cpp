#include "loadout/manager.h"

namespace loadout {

State Manager::WireStateFor(const sim::Ship* s) {
  State st;
  if (s != nullptr) {
    if (const pilot* p = pilotOf(*s)) {
      st.Money = p->money;
      st.PilotLog = p->pilotLog;
      st.OwnedHulls.assign(p->ownedHulls.begin(), p->ownedHulls.end());
    }
  }
  st.Ships.reserve(world->Ships.size());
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
      ss.TierTarget = targetTier(ship);
      ss.Heat = it->second.pressure;
      ss.Manual = it->second.manual;
    }
    st.Ships.push_back(std::move(ss));
  }
  return st;
}

}  // namespace loadout
