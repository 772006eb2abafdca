// Operations that move credits: items, hulls, the testing grant, kill rewards and prizes, and the
// pilot log that records kills, deaths and prizes.
#include <algorithm>
#include <ctime>

#include "base/satmath.h"
#include "loadout/manager.h"

namespace loadout {
int64_t Manager::SellValue(std::string_view cat, int64_t index) const {
  return SellValueOf(rules, *catalog, cat, index);
}

int64_t Manager::ShipPrice(std::string_view hullKey) const { return ShipPriceOf(rules, loadouts, hullKey); }

// Adds the grant without a log entry; a ship with no pilot record is left untouched.
void Manager::GiveTestGrantTo(sim::Ship& s) {
  pilot* p = pilotOf(s);
  if (p == nullptr) return;
  p->money = base::SatAdd(p->money, rules.Economy.TestGrant);
  (void)saveFor(s);
}

// What the purchase would take from the pilot, negative when the fitted item is worth more than
// the new one costs. It can't be const, because LoadoutFor may store a new item set for the ship.
int64_t Manager::NetCost(const sim::Ship& s, std::string_view cat, int64_t index) {
  const ItemSet& set = LoadoutFor(s);
  auto it = set.find(cat);
  const bool filled = it != set.end();
  // An empty slot passes 0 as the fitted index, so the last argument tells it apart from a slot
  // that really holds item 0.
  return NetCostOf(rules, *catalog, cat, index, filled ? it->second : 0, filled);
}

// Both refusals come before the first change, so a failed purchase leaves credits, items and save
// as they were. Ships without a pilot record skip the price.
bool Manager::BuyItem(sim::Ship& s, std::string_view cat, int64_t index) {
  if (SignatureBlock(s, cat, index).Blocked) return false;
  if (pilot* p = pilotOf(s)) {
    // The cost has to be taken while the old item is still in the slot, since NetCost credits its
    // value.
    const int64_t cost = NetCost(s, cat, index);
    if (p->money < cost) return false;
    // A cheaper item replacing a dearer one pays out the difference.
    p->money = base::SatSub(p->money, cost);
  }
  LoadoutFor(s)[std::string(cat)] = index;
  Recompute(s);
  (void)saveFor(s);
  return true;
}

void Manager::SellItem(sim::Ship& s, std::string_view cat) {
  ItemSet& set = LoadoutFor(s);
  auto it = set.find(cat);
  if (it == set.end()) return;
  // The sell value is read through the iterator, so payment has to come before the erase.
  if (pilot* p = pilotOf(s)) p->money = base::SatAdd(p->money, SellValue(cat, it->second));
  set.erase(it);
  Recompute(s);
  (void)saveFor(s);
}

bool Manager::BuyShipFor(sim::Ship& s, std::string_view hullKey) {
  pilot* p = pilotOf(s);
  if (p == nullptr) return false;
  // An owned hull is a success that costs nothing and needs no save.
  if (p->ownedHulls.count(std::string(hullKey)) != 0) return true;
  const int64_t price = ShipPrice(hullKey);
  if (p->money < price) return false;
  p->money = base::SatSub(p->money, price);
  p->ownedHulls.insert(std::string(hullKey));
  (void)saveFor(s);
  return true;
}

// The experience goes into the log entry only; this method does not change the ship's own Exp.
void Manager::AwardKillTo(sim::Ship& s, int64_t credits, int64_t exp, std::string_view victim) {
  pilot* p = pilotOf(s);
  if (p == nullptr) return;
  p->money = base::SatAdd(p->money, credits);
  logEntry(*p, LogEntry{.When = {}, .Victim = std::string(victim), .Money = credits, .Exp = exp, .Credits = p->money});
  (void)saveFor(s);
}

void Manager::AwardPrizeTo(sim::Ship& s, int64_t credits, std::string_view modeName) {
  pilot* p = pilotOf(s);
  if (p == nullptr || credits == 0) return;
  p->money = base::SatAdd(p->money, credits);
  // The mode's name takes the Victim field, and Credits holds the balance after the prize.
  logEntry(*p, LogEntry{.When = {}, .Victim = std::string(modeName), .Money = credits, .Prize = true, .Credits = p->money});
  (void)saveFor(s);
}

void Manager::RecordDeath(sim::Ship& s, std::string_view killer) {
  pilot* p = pilotOf(s);
  if (p == nullptr) return;
  logEntry(*p, LogEntry{.When = {}, .Victim = std::string(killer), .Death = true, .Credits = p->money});
  (void)saveFor(s);
}

void Manager::logEntry(pilot& p, LogEntry e) {
  // One session number per run of the program, one above any run the log remembers.
  if (p.session == 0) {
    // Sessions 3 and 1 in a loaded log give 4, and an empty log gives 1. A remembered INT64_MAX is
    // kept, because adding one would overflow.
    int64_t highest = 0;
    for (const LogEntry& old : p.pilotLog) highest = std::max(highest, old.Session);
    p.session = highest == INT64_MAX ? highest : highest + 1;
  }
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char when[16];
  std::strftime(when, sizeof when, "%H:%M:%S", &local);
  e.When = when;
  e.Unix = static_cast<int64_t>(now);
  e.Session = p.session;
  // Newest first means that the resize below cuts the oldest entries off the tail.
  p.pilotLog.insert(p.pilotLog.begin(), std::move(e));
  if (p.pilotLog.size() > kMaxLogEntries) p.pilotLog.resize(kMaxLogEntries);
}

}  // namespace loadout
