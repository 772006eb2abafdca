/*
 * Keeps each ship's un-itemised base, its item set and its pilot record in step with the ship in
 * the world. Changes follow one path: the base is captured or replaced, the item set is seeded or
 * corrected, and Recompute then rebuilds the live statistics from the two. The records are maps
 * keyed by ship ID, so a ship needs its ID before anything is stored for it. Energy is refilled
 * after Recompute, which only ever lowers it.
 */
#include "loadout/manager.h"

#include <algorithm>

namespace loadout {

// The manager keeps plain pointers to the world, the player and the catalog, so all three must
// outlive it.
Manager New(sim::World& world, sim::Ship& player, const items::Catalog& catalog, base::Rand rng) {
  Manager m;
  m.world = &world;
  m.player = &player;
  m.catalog = &catalog;
  m.rng = rng;
  m.localSave = true;
  // The pilot record must exist before the loop, or seedStockLoadout would have nowhere to store
  // the player's stock items.
  m.humans[player.ID] = Manager::newPilot(player.HullType);
  // Runs before the arena installs rules and roster: bots fall back to the built-in bot rules.
  for (auto& owned : world.Ships) {
    sim::Ship& s = *owned;
    // Taken before any Recompute, while the statistics are still free of items; captured later,
    // the base would include them and they would count twice.
    m.captureBase(s);
    if (s.IsBot) {
      m.shipItems[s.ID] = {};
      m.seedBotProg(s);
      m.kitToTier(s, m.targetTier(s));
    } else if (&s == &player) {
      m.seedStockLoadout(s);
    }
    m.Recompute(s);
    s.Energy = s.Stats.MaxEnergy;
  }
  return m;
}

// The pointer leads into the roster vector, so it does not survive SetLoadouts.
const Loadout* Manager::LoadoutByHull(std::string_view hullKey) const {
  for (const Loadout& l : loadouts) {
    if (l.HullType == hullKey) return &l;
  }
  return nullptr;
}

// Map entries don't move, so the pointer stays good while other pilots join or leave, until this
// ship's own record is erased.
pilot* Manager::pilotOf(const sim::Ship& s) {
  auto it = humans.find(s.ID);
  return it == humans.end() ? nullptr : &it->second;
}

// Null once the player's ship has been removed, so callers must check.
pilot* Manager::pp() { return player == nullptr ? nullptr : pilotOf(*player); }

bool Manager::OwnsHullFor(const sim::Ship& s, std::string_view hullKey) const {
  auto it = humans.find(s.ID);
  return it != humans.end() && it->second.ownedHulls.count(std::string(hullKey)) != 0;
}

pilot Manager::newPilot(std::string_view hullKey) {
  pilot p;
  p.ownedHulls.insert(std::string(hullKey));
  return p;
}

void Manager::captureBase(const sim::Ship& s) {
  shipBase[s.ID] = baseDef{s.Stats, s.GunLevel, s.BombLevel, s.BombProx};
}

std::unique_ptr<sim::Ship> Manager::newShipOn(const Loadout& hull, std::string_view pilotName) {
  auto ship = std::make_unique<sim::Ship>();
  ship->Name = hull.Name;
  ship->HullType = hull.HullType;
  ship->Pilot = std::string(pilotName);
  ship->Alive = true;
  ship->Stats = hull.Stats;
  ship->BombProx = hull.BombProx;
  return ship;
}

// The ID has to be set before captureBase, which files the base under it. The spawn point depends
// on the hull's radius, so the statistics must already be filled in.
void Manager::placeShip(sim::Ship& s) {
  s.Pos = world->SpawnPoint(s.Stats.Radius);
  s.Energy = s.Stats.MaxEnergy;
  s.ID = world->NewID();
  captureBase(s);
}

sim::Ship& Manager::AddHuman(std::string_view pilotName, int64_t freq) {
  // With an empty roster the ship is built from this default-constructed hull.
  Loadout hull;
  if (const Loadout* warbird = LoadoutByHull("warbird")) {
    hull = *warbird;
  } else if (!loadouts.empty()) {
    hull = loadouts.front();
  }
  auto ship = newShipOn(hull, pilotName);
  sim::Ship& s = *ship;
  s.Freq = freq;
  // Set before placeShip, which captures these levels into the base; Recompute would overwrite
  // levels set after it.
  s.GunLevel = 2;
  s.BombLevel = 2;
  placeShip(s);
  humans[s.ID] = newPilot(s.HullType);
  // Ownership passes to the world here. The reference s stays usable because the ship itself does
  // not move.
  world->AddShip(std::move(ship));
  seedStockLoadout(s);
  Recompute(s);
  s.Energy = s.Stats.MaxEnergy;
  return s;
}

// Replaces the whole pilot record, so credits, log, owned hulls and the item sets of other hulls
// all go.
void Manager::ResetHuman(sim::Ship& s) {
  if (pilotOf(s) == nullptr) return;
  // Copied, because SetShipType below rewrites the ship's own hull key.
  const std::string hull = startHull.empty() ? s.HullType : startHull;
  humans[s.ID] = newPilot(hull);
  s.Exp = 0;
  if (const Loadout* l = LoadoutByHull(hull)) SetShipType(s, *l);
  seedStockLoadout(s);
  Recompute(s);
  s.Energy = s.Stats.MaxEnergy;
}

std::unique_ptr<sim::Ship> Manager::removeShip(const sim::Ship& s) {
  // Compares the address as well as the ID, so a copy of a ship or one already taken out changes
  // nothing.
  if (world->FindShip(s.ID) != &s) return nullptr;
  const uint64_t id = s.ID;
  // The caller gets ownership of the ship and may destroy it, which would leave this pointer
  // dangling.
  if (player == &s) player = nullptr;
  shipItems.erase(id);
  shipBase.erase(id);
  botProg.erase(id);
  humans.erase(id);
  return world->RemoveShip(id);
}

// A human has one set per hull, so returning to an earlier hull finds its items again. Other ships
// have a single set whatever they fly, created empty on first use.
ItemSet& Manager::LoadoutFor(const sim::Ship& s) {
  if (pilot* p = pilotOf(s)) {
    auto it = p->loadouts.find(s.HullType);
    if (it == p->loadouts.end()) {
      seedStockLoadout(s);
      it = p->loadouts.find(s.HullType);
    }
    return it->second;
  }
  return shipItems[s.ID];
}

ItemSet Manager::stockItems(const sim::Ship& s) const {
  ItemSet set;
  const int64_t hull = ShipID(s.HullType);
  for (const auto& cat : catalog->Categories()) {
    if (cat == items::Equipment) continue;
    const std::vector<int64_t> allowed = catalog->AllowedIndices(cat, hull);
    if (allowed.empty()) continue;
    const int64_t stock = FreeIndexOf(*catalog, cat);
    const bool carries = std::find(allowed.begin(), allowed.end(), stock) != allowed.end();
    // The free item is used where the hull allows it, else the first allowed one. A category with
    // nothing allowed gets no entry at all.
    set[cat] = carries ? stock : allowed.front();
  }
  return set;
}

// Overwrites the set stored for the current hull. For a ship without a pilot record the set is
// only returned, not stored.
ItemSet Manager::seedStockLoadout(const sim::Ship& s) {
  ItemSet set = stockItems(s);
  if (pilot* p = pilotOf(s)) p->loadouts[s.HullType] = set;
  return set;
}

void Manager::revalidateItems(const sim::Ship& s) {
  const int64_t hull = ShipID(s.HullType);
  ItemSet& set = LoadoutFor(s);
  for (const auto& cat : catalog->Categories()) {
    auto it = set.find(cat);
    if (it == set.end()) continue;
    const std::vector<int64_t> allowed = catalog->AllowedIndices(cat, hull);
    if (allowed.empty()) {
      // Erasing is harmless to the loop, which walks the catalog's categories and looks each one
      // up anew.
      set.erase(it);
    } else if (std::find(allowed.begin(), allowed.end(), it->second) == allowed.end()) {
      // The player gets the weakest legal item; everyone else a random one.
      if (&s == player) {
        it->second = allowed.front();
      } else {
        // The generator is drawn from only when an item is illegal, so the number of draws depends
        // on the ship's items.
        const int64_t pick = rng.Intn(static_cast<int64_t>(allowed.size()));
        it->second = allowed[static_cast<size_t>(pick)];
      }
    }
  }
}

// Starts from the stored base and never from the current statistics, so repeated calls don't stack
// item effects. A ship with no stored base is computed from a default one.
void Manager::Recompute(sim::Ship& s) {
  BaseDef base;
  if (auto it = shipBase.find(s.ID); it != shipBase.end()) {
    base = it->second.pub();
  }
  const std::vector<items::Mods> mods = modsOf(*catalog, LoadoutFor(s));
  const items::Resolved r = items::Apply(base.Gun, base.Bomb, base.Prox, mods, base.Stats);
  s.Stats = r.Stats;
  s.GunLevel = r.Gun;
  s.BombLevel = r.Bomb;
  s.BombProx = r.Prox;
  s.BulletDamageLevel = r.Damage.BulletLevel;
  s.BulletDamageUpgrade = r.Damage.BulletUpgrade;
  s.BombDamageLevel = r.Damage.BombLevel;
  s.ShrapPercent = r.Damage.ShrapPercent;
  s.BombExplodePixels = r.Damage.ExplodePixels;
  s.Loadout.EnergyScanner = std::any_of(mods.begin(), mods.end(), [](const items::Mods& m) { return m.EnergyScanner; });
  // Energy is cut to a lowered maximum but not raised with a higher one: 1,500 under a new maximum
  // of 1,000 becomes 1,000, while 800 stays 800.
  if (s.Energy > s.Stats.MaxEnergy) s.Energy = s.Stats.MaxEnergy;
}

SigBlock Manager::SignatureBlock(const sim::Ship& s, std::string_view cat, int64_t index) {
  return SignatureBlockIn(*catalog, LoadoutFor(s), cat, index);
}

void Manager::SetShipType(sim::Ship& s, const Loadout& hull) {
  s.Name = hull.Name;
  s.HullType = hull.HullType;
  // Base gun and bomb levels stay as they were.
  baseDef& base = shipBase[s.ID];
  base.stats = hull.Stats;
  base.prox = hull.BombProx;
  // Needs the new HullType set above, since it picks both a human's item set and the items that
  // are allowed.
  revalidateItems(s);
  Recompute(s);
  s.Energy = s.Stats.MaxEnergy;
}

void Manager::EquipShipFor(sim::Ship& s, const Loadout& hull) {
  SetShipType(s, hull);
  world->Respawn(s);
  // A spectator is placed at a spawn point on its new hull but stays out of play (alive while
  // the step skips it would make a frozen target) until unbenching brings it back there.
  if (s.Benched) s.Alive = false;
}

void Manager::EquipShip(const Loadout& hull) {
  if (player != nullptr) EquipShipFor(*player, hull);
}

void Manager::SplitTeams() {
  // Alternates by position in the ship list, bots and humans alike: five ships give three on team
  // 0 and two on team 1.
  for (size_t i = 0; i < world->Ships.size(); i++) world->Ships[i]->Freq = static_cast<int64_t>(i % 2);
}

void Manager::ScrambleFreqs() {
  // One independent draw per ship, from 0 to 7, so teams can come out uneven.
  for (auto& s : world->Ships) s->Freq = rng.Intn(8);
}

int64_t Manager::BotCount() const {
  return std::count_if(world->Ships.begin(), world->Ships.end(), [](const auto& s) { return s->IsBot; });
}

}  // namespace loadout
