// The loadout manager: everything about ships that is not physics. Which hull a ship flies,
// what sits in its six slots, each ship's un-itemised base, and for human pilots their credits,
// hulls, per-hull item sets and log. One per arena, on the arena's thread only; clients use the
// pure functions of views.h instead.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "base/rng.h"
#include "config/rules.h"
#include "items/catalog.h"
#include "loadout/state.h"
#include "loadout/views.h"
#include "sim/world.h"

namespace loadout {

// A ship's statistics before items.
struct baseDef {
  sim::ShipStats stats;
  int64_t gun = 0;
  int64_t bomb = 0;
  int64_t prox = 0;

  BaseDef pub() const { return BaseDef{stats, gun, bomb, prox}; }
};

// One human pilot.
struct pilot {
  int64_t money = 0;
  std::set<std::string> ownedHulls;
  std::vector<LogEntry> pilotLog;            // newest first
  std::map<std::string, ItemSet> loadouts;   // one item set per hull flown, by hull key
  int64_t session = 0;                       // pilot-log session of this run; 0 until the first entry
};

// One bot's gear progression.
struct botProg {
  double pressure = 0;
  double idle = 0;
  double lastKit = 0;
  double jitter = 0;
  bool manual = false;
  double manualTier = 0;
  bool wasAlive = false;
};

// A bot as saved: items by name, so a re-ranked catalog still restores them.
struct botSave {
  std::string Pilot;
  std::string Hull;
  std::string Persona;
  int64_t Freq = 0;
  int64_t Exp = 0;
  std::map<std::string, std::string> Loadout;  // category -> item name

  bool operator==(const botSave&) const = default;
};

// Ships are keyed by their world ID: deterministic to walk, and never a dangling key.
struct Manager {
  sim::World* world = nullptr;             // not owned
  sim::Ship* player = nullptr;             // the pilot the local save holds; owned by the world
  const items::Catalog* catalog = nullptr; // shared read-only, owned by the arena
  base::Rand rng{99};                      // item picks, team scrambles, bot set-up
  config::GameRules rules;
  std::vector<loadout::Loadout> loadouts;  // the hull roster, in roster order
  std::map<uint64_t, baseDef> shipBase;
  std::map<uint64_t, ItemSet> shipItems;   // ships without a pilot record
  std::map<uint64_t, loadout::botProg> botProg;
  std::map<uint64_t, pilot> humans;
  std::string startHull;
  std::vector<botSave> initialBots;
  int64_t botSeq = 0;
  bool localSave = false;

  // Configuration.
  void SetRules(const config::GameRules& r) { rules = r; }
  void SetLoadouts(std::vector<loadout::Loadout> roster) { loadouts = std::move(roster); }
  void SetLocalSave(bool on) { localSave = on; }
  const std::vector<loadout::Loadout>& Loadouts() const { return loadouts; }
  // The first roster entry of the hull, or nullptr.
  const loadout::Loadout* LoadoutByHull(std::string_view hullKey) const;
  const items::Catalog& Catalog() const { return *catalog; }

  // Ships and pilots.
  bool IsHuman(const sim::Ship& s) const { return humans.count(s.ID) != 0; }
  pilot* pilotOf(const sim::Ship& s);
  pilot* pp();
  bool OwnsHullFor(const sim::Ship& s, std::string_view hullKey) const;
  // The ship of a joining human, on the warbird (else the roster's first hull), in the world.
  sim::Ship& AddHuman(std::string_view pilotName, int64_t freq);
  // A fresh pilot on the start hull.
  void ResetHuman(sim::Ship& s);
  // Takes the ship, its projectiles and every record of it out; nullptr when not in the world.
  std::unique_ptr<sim::Ship> removeShip(const sim::Ship& s);
  std::unique_ptr<sim::Ship> RemoveHuman(const sim::Ship& s) { return removeShip(s); }
  void captureBase(const sim::Ship& s);
  static pilot newPilot(std::string_view hullKey);

  // Items and hulls.
  // The ship's current item set, changed in place by callers. A human's first flight of a hull
  // seeds it with the stock items.
  ItemSet& LoadoutFor(const sim::Ship& s);
  ItemSet stockItems(const sim::Ship& s) const;
  ItemSet seedStockLoadout(const sim::Ship& s);
  void revalidateItems(const sim::Ship& s);
  // Base plus items into the ship's statistics, levels and damage fields.
  void Recompute(sim::Ship& s);
  SigBlock SignatureBlock(const sim::Ship& s, std::string_view cat, int64_t index);
  void SetShipType(sim::Ship& s, const loadout::Loadout& hull);
  void EquipShipFor(sim::Ship& s, const loadout::Loadout& hull);
  void EquipShip(const loadout::Loadout& hull);

  // Teams.
  void SplitTeams();
  void ScrambleFreqs();
  int64_t BotCount() const;

  // Bot gear (the tier a bot is kitted for).
  loadout::botProg& seedBotProg(const sim::Ship& s);
  loadout::botProg& botProgFor(const sim::Ship& s);
  config::Bots botRules() const;
  double gearPower(const sim::Ship& s);
  double opponentBaseline();
  double personalBaseline(const sim::Ship& s);
  static double personaTierBias(const sim::Persona& p);
  double targetTier(const sim::Ship& s);
  void kitToTier(sim::Ship& s, double tier);

  // The pilot-state view for the receiving session's ship (nullptr: no pilot of its own).
  State WireStateFor(const sim::Ship* s);
};

// A manager over the world's ships: the player gets a pilot record and its hull's stock items,
// bots gear for their target tier, and every ship its statistics and full energy. Rules and
// roster come afterwards (SetRules, SetLoadouts).
Manager New(sim::World& world, sim::Ship& player, const items::Catalog& catalog, base::Rand rng);

}  // namespace loadout
