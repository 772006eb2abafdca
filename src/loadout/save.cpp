// The manager's side of the local save and of account records: what goes into them, and how a
// pilot and the bots are rebuilt from them.
#include "base/files.h"
#include "loadout/manager.h"

namespace loadout {
namespace {

// The hull-id table's value, 0 for a key it lacks: then only items allowed on every hull match.
int64_t hullIDOrZero(std::string_view key) {
  const int64_t id = ShipID(key);
  // ShipID answers 1 for the warbird and also for a key it does not know, so a 1 is believed only
  // for "warbird". For example, "mystery" gives 1 and becomes 0 here.
  return id == 1 && key != "warbird" ? 0 : id;
}

}  // namespace

// Looks among the items the hull may carry, so a name that exists but is not allowed there gives
// -1, just like an unknown one. The result is an index into the category's full list, not into the
// allowed ones.
int64_t Manager::indexForName(std::string_view cat, std::string_view name, int64_t hull) const {
  const auto& list = catalog->Items(cat);
  for (int64_t i : catalog->AllowedIndices(cat, hull)) {
    if (list[static_cast<size_t>(i)].Name == name) return i;
  }
  return -1;
}

ItemSet Manager::loadoutFromNames(std::string_view hullKey, const NameSet& names) const {
  ItemSet set;
  const int64_t hull = hullIDOrZero(hullKey);
  // Goes through the catalog's categories and not the saved names, so a saved category that the
  // catalog no longer has is dropped.
  for (const auto& cat : catalog->Categories()) {
    auto it = names.find(cat);
    if (it != names.end()) {
      if (it->second.empty()) continue;  // a slot the pilot emptied
      const int64_t i = indexForName(cat, it->second, hull);
      if (i >= 0) {
        set[cat] = i;
        continue;
      }
    }
    // Files of earlier versions leave emptied slots out: they read back as the weakest item.
    if (cat != items::Equipment) set[cat] = 0;
  }
  return set;
}

NameSet Manager::loadoutNamesFor(const ItemSet& set) const {
  NameSet names;
  for (const auto& cat : catalog->Categories()) {
    const auto& list = catalog->Items(cat);
    auto it = set.find(cat);
    // An index outside the list, such as -1 or 99, is saved like an empty slot. Empty Equipment is
    // left out altogether, since its absence already reads back as empty.
    if (it != set.end() && it->second >= 0 && static_cast<uint64_t>(it->second) < list.size()) {
      names[cat] = list[static_cast<size_t>(it->second)].Name;
    } else if (cat != items::Equipment) {
      // Written as an empty name, so a sold item does not come back as the category's first.
      names[cat] = "";
    }
  }
  return names;
}

botSave Manager::botSaveOf(const sim::Ship& s) {
  // The values follow the field order of botSave. Its first three fields are all strings, so a
  // swap would compile and silently mix up pilot, hull and persona.
  return botSave{s.Pilot, s.HullType, s.Persona.Name, s.Freq, s.Exp, loadoutNamesFor(LoadoutFor(s))};
}

// Copies everything by value, so the state stays as it was at the call even if ships change before
// it is written. Humans other than the local player are not included.
SaveState Manager::snapshot() {
  SaveState st;
  st.Version = 1;
  if (pilot* p = pp()) {
    st.Money = p->money;
    st.PilotLog = p->pilotLog;
    st.OwnedHulls.assign(p->ownedHulls.begin(), p->ownedHulls.end());
    for (const auto& [hull, set] : p->loadouts) st.PlayerLoadouts[hull] = loadoutNamesFor(set);
  }
  if (player != nullptr) {
    st.PlayerExp = player->Exp;
    st.PlayerHull = player->HullType;
  }
  std::vector<botSave> bots;
  for (auto& s : world->Ships) {
    if (s->IsBot) bots.push_back(botSaveOf(*s));
  }
  // Without bots the field stays unset and not an empty list: on loading, unset keeps the arena's
  // bots while an empty list would remove them.
  if (!bots.empty()) st.Bots = std::move(bots);
  return st;
}

base::Status Manager::Save() {
  if (!localSave || player == nullptr || catalog == nullptr) return base::Ok();
  return handSave(saveJob{.reset = false, .state = snapshot()});
}

base::Status Manager::FlushSave() {
  base::Status handed = Save();
  // An existing writer is settled even if Save handed nothing over, for instance because localSave
  // has been turned off since.
  return saves ? saves->settle() : handed;
}

base::Status Manager::saveFor(const sim::Ship& s) {
  // The snapshot holds the local player and the bots, so a change to another human gives the file
  // nothing new.
  if (&s != player && IsHuman(s)) return base::Ok();
  return Save();
}

base::Status Manager::handSave(saveJob j) {
  // The writer is made on the first job, with saveOptions as they are then, so they have to be set
  // before the first save or reset.
  if (!saves) saves = std::make_unique<saveWriter>(saveOptions);
  saves->submit(std::move(j));
  return saves->last();
}

base::Status Manager::Load() {
  if (player == nullptr || pp() == nullptr) return base::Error("load save: no player");
  base::Result<std::string> path = savePath();
  if (!path) return path.error();
  base::Result<std::string> bytes = base::ReadFile(*path, kMaxSaveBytes);
  if (!bytes) return base::Error::Wrap("load save", bytes.error());
  // Reading and decoding finish before anything is assigned, so a missing, oversized or malformed
  // file leaves the pilot and the bots as they were.
  base::Result<SaveState> st = DecodeSave(*bytes);
  if (!st) return st.error();

  pilot& p = *pp();
  p.money = st->Money;
  player->Exp = st->PlayerExp;
  // The hull flown at this moment counts as owned even if the file does not list it.
  p.ownedHulls = {player->HullType};
  p.ownedHulls.insert(st->OwnedHulls.begin(), st->OwnedHulls.end());
  p.pilotLog = st->PilotLog;
  p.loadouts.clear();
  // Has to come before the hull change below, which looks for the set stored under the new hull.
  for (const auto& [hull, names] : st->PlayerLoadouts) p.loadouts[hull] = loadoutFromNames(hull, names);
  if (!st->PlayerHull.empty() && st->PlayerHull != player->HullType) {
    // A hull key missing from the roster leaves the player on the present hull.
    if (const Loadout* l = LoadoutByHull(st->PlayerHull)) EquipShip(*l);
  }
  // Needed even when the hull stays the same: the sets were replaced above, but the ship's figures
  // still come from the old items.
  Recompute(*player);
  if (st->Bots) replaceBots(*st->Bots);
  return base::Ok();
}

// Remembers the start hull and the bots as they are at the call, for ResetAll to return to. Called
// after Load, it would capture the loaded state instead.
void Manager::CaptureInitial() {
  startHull = player == nullptr ? "" : player->HullType;
  initialBots.clear();
  for (auto& s : world->Ships) {
    if (s->IsBot) initialBots.push_back(botSaveOf(*s));
  }
}

void Manager::ResetAll() {
  // An arena that does not use the local save leaves the user's file alone.
  // The writer removes the file, in order with the saves handed to it before and after.
  if (localSave) (void)handSave(saveJob{.reset = true, .state = std::nullopt});
  if (player != nullptr && pp() != nullptr) {
    sim::Ship& s = *player;
    pilot& p = *pp();
    // Without a captured start hull the player keeps the present one.
    const std::string hull = startHull.empty() ? s.HullType : startHull;
    p.money = 0;
    p.pilotLog.clear();
    p.loadouts.clear();
    p.ownedHulls = {hull};
    s.Exp = 0;
    if (s.HullType != hull) {
      if (const Loadout* l = LoadoutByHull(hull)) EquipShip(*l);
    }
    // Comes after the hull change, because stock items depend on the hull.
    seedStockLoadout(s);
    Recompute(s);
  }
  if (!initialBots.empty()) {
    replaceBots(initialBots);
    return;
  }
  // No bots were captured: those in the world stay, under the same ids, and start over with new
  // gear.
  for (auto& owned : world->Ships) {
    sim::Ship& s = *owned;
    if (!s.IsBot) continue;
    s.Exp = rules.Economy.BotStartExp;
    shipItems[s.ID] = {};
    // The progress record is renewed before the target tier is worked out, since pressure left
    // from earlier play would raise it.
    seedBotProg(s);
    kitToTier(s, targetTier(s));
    Recompute(s);
  }
}

void Manager::replaceBots(const std::vector<botSave>& bots) {
  // The ids are collected first because removeShip shrinks world->Ships, which must not happen
  // while looping over it.
  std::vector<uint64_t> ids;
  for (auto& s : world->Ships) {
    if (s->IsBot) ids.push_back(s->ID);
  }
  for (uint64_t id : ids) {
    if (sim::Ship* s = world->FindShip(id)) removeShip(*s);
  }
  // Clears the shots of humans too, not just those of the removed bots.
  world->Bullets.clear();
  // A file may list more bots than a world holds.
  for (const botSave& b : bots) {
    if (BotCount() >= kMaxBots) break;
    spawnBotFrom(b);
  }
}

sim::Ship* Manager::spawnBotFrom(const botSave& b) {
  const Loadout* hull = LoadoutByHull(b.Hull);
  // An unknown hull falls back to the first in the roster; the result is null only when the roster
  // is empty.
  if (hull == nullptr) {
    if (loadouts.empty()) return nullptr;
    hull = &loadouts.front();
  }
  auto ship = newShipOn(*hull, b.Pilot);
  sim::Ship& s = *ship;
  s.IsBot = true;
  s.Freq = b.Freq;
  s.Exp = b.Exp;
  s.Persona = sim::PersonaByName(b.Persona);
  s.GunLevel = 1;
  s.BombLevel = 1;
  placeShip(s);
  shipItems[s.ID] = loadoutFromNames(b.Hull, b.Loadout);
  // Moving the pointer leaves the ship where it is, so s stays valid below.
  world->AddShip(std::move(ship));
  Recompute(s);
  // Follows Recompute, because the items help decide MaxEnergy.
  s.Energy = s.Stats.MaxEnergy;
  seedBotProg(s);
  pinPressureToGear(s);
  return &s;
}

PilotSave Manager::ExportPilot(const sim::Ship& s) {
  PilotSave rec;
  const pilot* p = pilotOf(s);
  // A ship without a pilot record, such as a bot, yields a record of defaults.
  if (p == nullptr) return rec;
  rec.Money = p->money;
  rec.Exp = s.Exp;
  rec.Hull = s.HullType;
  rec.OwnedHulls.assign(p->ownedHulls.begin(), p->ownedHulls.end());
  for (const auto& [hull, set] : p->loadouts) rec.Loadouts[hull] = loadoutNamesFor(set);
  rec.PilotLog = p->pilotLog;
  return rec;
}

void Manager::ImportPilot(sim::Ship& s, const PilotSave& rec) {
  pilot* p = pilotOf(s);
  if (p == nullptr) return;
  p->money = rec.Money;
  p->pilotLog = rec.PilotLog;
  // The log runs newest first, so cutting the end drops the oldest entries.
  if (p->pilotLog.size() > kMaxLogEntries) p->pilotLog.resize(kMaxLogEntries);
  p->ownedHulls = {s.HullType};
  p->ownedHulls.insert(rec.OwnedHulls.begin(), rec.OwnedHulls.end());
  p->loadouts.clear();
  for (const auto& [hull, names] : rec.Loadouts) p->loadouts[hull] = loadoutFromNames(hull, names);
  s.Exp = rec.Exp;
  if (!rec.Hull.empty() && rec.Hull != s.HullType) {
    if (const Loadout* l = LoadoutByHull(rec.Hull)) SetShipType(s, *l);
  }
  // Covers a record whose hull is missing from its own list: with hull "spider" and only "warbird"
  // owned, the pilot ends up flying and owning the spider.
  p->ownedHulls.insert(s.HullType);
  Recompute(s);
  s.Energy = s.Stats.MaxEnergy;
}

}  // namespace loadout
