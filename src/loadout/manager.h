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
#include "loadout/save.h"
#include "loadout/save_writer.h"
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
  saveWriterOptions saveOptions;        // for the writer made at the first save
  std::unique_ptr<saveWriter> saves;    // the local save's writer, once there is something to save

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
  // A live ship of the hull under the pilot's name, not yet in the world.
  static std::unique_ptr<sim::Ship> newShipOn(const loadout::Loadout& hull, std::string_view pilotName);
  // Puts a new ship at a spawn point with full energy and gives it the ID the world would give
  // on adding, so that its records (its base first) can be keyed by it.
  void placeShip(sim::Ship& s);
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

  // Economy. Only humans pay and earn; for other ships the item operations change items alone.
  // Every change of the local pilot's credits or log, and every item bought or sold for it or a
  // bot, ends with a save. A guest's pilot lives in the host's accounts: its changes leave the
  // local save alone.
  void GiveTestGrantTo(sim::Ship& s);
  int64_t NetCost(const sim::Ship& s, std::string_view cat, int64_t index);
  // False for a Signature block or too few credits. The index is the caller's to check.
  bool BuyItem(sim::Ship& s, std::string_view cat, int64_t index);
  void SellItem(sim::Ship& s, std::string_view cat);
  // True when bought or already owned; the ship keeps flying its hull.
  bool BuyShipFor(sim::Ship& s, std::string_view hullKey);
  void AwardKillTo(sim::Ship& s, int64_t credits, int64_t exp, std::string_view victim);
  void AwardPrizeTo(sim::Ship& s, int64_t credits, std::string_view modeName);
  void RecordDeath(sim::Ship& s, std::string_view killer);
  // Stamps the entry (time, session) and puts it first; the log keeps the newest 500.
  static void logEntry(pilot& p, LogEntry e);
  int64_t SellValue(std::string_view cat, int64_t index) const;
  int64_t ShipPrice(std::string_view hullKey) const;

  // Bot roster.
  static constexpr int64_t kMaxBots = 100;
  // Adds one bot on a random hull, named, levelled, teamed and given a persona; nothing at the
  // bot limit or with an empty roster.
  void AddBot();
  void AddBots(int64_t n);
  // The last bot of the ship list, taken out with its records; nullptr when there is none.
  std::unique_ptr<sim::Ship> RemoveBot();
  std::string nextBotName();
  void RandomizeItems(sim::Ship& s);
  void RandomizeBotItems();

  // Bot gear (the tier a bot is kitted for).
  loadout::botProg& seedBotProg(const sim::Ship& s);
  loadout::botProg& botProgFor(const sim::Ship& s);
  config::Bots botRules() const;
  double gearPower(const sim::Ship& s);
  double opponentBaseline();
  double personalBaseline(const sim::Ship& s) { return personalBaseline(s, opponentBaseline()); }
  // The same against an opponent baseline the caller took once for many bots: it walks every
  // human's gear.
  double personalBaseline(const sim::Ship& s, double opponents);
  static double personaTierBias(const sim::Persona& p);
  double targetTier(const sim::Ship& s) { return targetTier(s, opponentBaseline()); }
  double targetTier(const sim::Ship& s, double opponents);
  void kitToTier(sim::Ship& s, double tier);
  // Pressure set so that the target tier is the gear the bot has (when above its baseline).
  void pinPressureToGear(sim::Ship& s);
  // One kill between two pilots: humans killing a bot raise its pressure, a bot killing a human
  // sheds some. The new tier applies at the bot's next respawn.
  void MaybeRankUp(std::string_view killer, std::string_view victim);
  void SetBotAuto(sim::Ship& s);
  void SetBotManualTier(sim::Ship& s, double tier);
  // Once per simulation step: bot experience, pressure decay, re-kitting on respawn.
  void Tick(double dt);
  bool isHumanPilot(std::string_view name) const;
  sim::Ship* botByPilot(std::string_view name);
  int64_t opponentExp() const;

  // The local save and account records. Save hands the state to the save's writer thread and
  // returns at once, with the outcome of the last write that has finished (its failure also goes
  // to the log, once, and the write is retried); FlushSave waits for the write too, for exits.
  // A failed save leaves the previous file, a failed load changes nothing.
  base::Status Save();
  base::Status FlushSave();
  // Save when the ship's change is in the local save: not for a guest.
  base::Status saveFor(const sim::Ship& s);
  base::Status handSave(saveJob j);
  base::Status Load();
  SaveState snapshot();
  void CaptureInitial();
  void ResetAll();
  void replaceBots(const std::vector<botSave>& bots);
  sim::Ship* spawnBotFrom(const botSave& b);
  PilotSave ExportPilot(const sim::Ship& s);
  void ImportPilot(sim::Ship& s, const PilotSave& rec);
  ItemSet loadoutFromNames(std::string_view hullKey, const NameSet& names) const;
  int64_t indexForName(std::string_view cat, std::string_view name, int64_t hull) const;
  NameSet loadoutNamesFor(const ItemSet& set) const;
  botSave botSaveOf(const sim::Ship& s);

  // The pilot-state view for the receiving session's ship (nullptr: no pilot of its own).
  State WireStateFor(const sim::Ship* s);
  // The two parts of it: the pilot's own fields, and the ship list that every session shares.
  void WirePilotInto(const sim::Ship* s, State& st);
  void WireShipsInto(std::vector<ShipState>& ships);
};

// A manager over the world's ships: the player gets a pilot record and its hull's stock items,
// bots gear for their target tier, and every ship its statistics and full energy. Rules and
// roster come afterwards (SetRules, SetLoadouts).
Manager New(sim::World& world, sim::Ship& player, const items::Catalog& catalog, base::Rand rng);

}  // namespace loadout
