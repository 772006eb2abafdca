#include <algorithm>

#include "base/files.h"
#include "base/format.h"
#include "base/log.h"
#include "maps/readers.h"
#include "maps/world.h"
#include "protocol/messages_wire.h"
#include "server/arena.h"
#include "sim/persona.h"

namespace server {
namespace {

struct ruleFiles {
  config::Ships ships;
  config::GameRules rules;
};

// A file that does not load falls back to the built-in copy. A missing file is the normal case
// and goes without a word; one that is there but cannot be read or decoded is named in one line,
// so that a designer's broken file does not pass unnoticed. A broken built-in copy is an error.
void noteFallback(const std::string& path, const base::Error& err) {
  if (!base::FileExists(path)) return;
  base::LogLine(base::Sprintf("%s: %s; using the built-in copy", path, err.Text()));
}

base::Result<ruleFiles> loadConfigs(const Config& cfg) {
  ruleFiles out;
  const std::string shipsPath = cfg.ShipsPath.empty() ? "data/ships.toml" : cfg.ShipsPath;
  auto ships = config::LoadShips(shipsPath);
  if (!ships.ok()) {
    noteFallback(shipsPath, ships.error());
    ships = config::DecodeShips(config::BuiltinShipsText());
  }
  if (!ships.ok()) return base::Errorf("load ships: %w", ships.error());
  out.ships = std::move(*ships);
  const std::string gamePath = cfg.GamePath.empty() ? "data/game.toml" : cfg.GamePath;
  auto rules = config::LoadGame(gamePath);
  if (!rules.ok()) {
    noteFallback(gamePath, rules.error());
    rules = config::DecodeGame(config::BuiltinGameText());
  }
  if (!rules.ok()) return base::Errorf("load game rules: %w", rules.error());
  out.rules = std::move(*rules);
  return out;
}

base::Error hullMissing(std::string_view key) {
  return base::Errorf("ship %q not found in config", key);
}

base::Result<std::unique_ptr<sim::Ship>> newShip(const config::Ships& tun, std::string_view key,
                                                 bool bot, sim::Vec2 pos) {
  auto it = tun.Ships.find(std::string(key));
  if (it == tun.Ships.end()) return hullMissing(key);
  auto s = std::make_unique<sim::Ship>();
  s->Name = it->second.Name;
  s->HullType = std::string(key);
  s->Pos = pos;
  s->Alive = true;
  s->Stats = statsFromConfig(it->second);
  s->Energy = s->Stats.MaxEnergy;
  s->IsBot = bot;
  return s;
}

// A pilot owns, and has a ship state for, at most each hull of the roster: no more than a client takes.
static_assert(kRosterOrder.size() <= loadout::kMaxPilotHulls);

base::Result<std::vector<loadout::Loadout>> makeRoster(const config::Ships& tun) {
  std::vector<loadout::Loadout> roster;
  for (const char* key : kRosterOrder) {
    auto it = tun.Ships.find(key);
    if (it == tun.Ships.end()) return hullMissing(key);
    roster.push_back({it->second.Name, statsFromConfig(it->second), key, 1});
  }
  return roster;
}

struct namedBot {
  const char* pilot;
  const char* persona;
};
constexpr namedBot kNamedBots[3] = {{"Vega", "Trickster"}, {"Mauler", "Sniper"}, {"Rook", "Ace"}};

}  // namespace

sim::ShipStats statsFromConfig(const config::Ship& hull) {
  sim::ShipStats st = hull.Stats();
  st.MapZoom = 10;
  return st;
}

// Every draw before the first step happens here in a fixed order, which a recording relies on.
base::Result<std::unique_ptr<Arena>> NewArena(const Config& cfg) {
  auto files = loadConfigs(cfg);
  if (!files.ok()) return files.error();
  const config::Ships& tun = files->ships;

  std::shared_ptr<const maps::Map> m = cfg.PrebuiltMap;
  if (!m) {
    auto loaded = maps::LoadDefaultOr(cfg.MapPath);
    if (!loaded.ok()) return base::Errorf("load map: %w", loaded.error());
    m = std::make_shared<const maps::Map>(std::move(*loaded));
  }

  auto a = std::make_unique<Arena>();
  a->world = maps::BuildWorld(*m, cfg.Seed);
  a->world.Rewards = files->rules.Economy.ToRewards();

  const std::vector<sim::Vec2>& spawns = m->Spawns;
  const size_t n = spawns.size();
  const sim::Vec2 centre{m->WidthPx / 2, m->HeightPx / 2};
  auto player = newShip(tun, cfg.PlayerShip, false, n > 0 ? spawns[0] : centre);
  if (!player.ok()) return player.error();
  (*player)->Pilot = "You";
  (*player)->GunLevel = 2;
  (*player)->BombLevel = 2;
  (*player)->Freq = 0;

  base::Rand setup(cfg.Seed + 42);
  std::unique_ptr<sim::Ship> bots[3];
  for (size_t k = 0; k < 3; k++) {
    sim::Vec2 pos = n > 0 ? spawns[(n / 2 + k) % n] : centre;
    auto bot = newShip(tun, cfg.BotShips[k], true, pos);
    if (!bot.ok()) return bot.error();
    bots[k] = std::move(*bot);
    bots[k]->Pilot = kNamedBots[k].pilot;
    const sim::Persona* p = sim::findPersona(kNamedBots[k].persona);
    bots[k]->Persona = p ? *p : sim::personaTable()[0];
    const int64_t gun = setup.Intn(3);
    bots[k]->GunLevel = gun + 1;
    const int64_t bomb = setup.Intn(3);
    bots[k]->BombLevel = bomb + 1;
  }
  int64_t freqs[3] = {1, 2, 3};
  for (int64_t i = 2; i >= 1; i--) {
    const int64_t j = setup.Intn(i + 1);
    std::swap(freqs[i], freqs[j]);
  }
  for (size_t k = 0; k < 3; k++) {
    bots[k]->Freq = freqs[k];
    bots[k]->Exp = files->rules.Economy.BotStartExp;
  }

  sim::Ship& ps = a->world.AddShip(std::move(*player));
  a->playerID = ps.ID;
  for (auto& b : bots) a->world.AddShip(std::move(b));

  a->catalog = items::Load();
  a->lm = loadout::New(a->world, ps, a->catalog, base::Rand(99));
  // Nothing may be written to disk while the arena is built.
  a->lm.SetLocalSave(false);
  a->lm.SetRules(files->rules);
  auto roster = makeRoster(tun);
  if (!roster.ok()) return roster.error();
  a->lm.SetLoadouts(std::move(*roster));
  for (int64_t i = 0; i < cfg.ExtraBots; i++) a->lm.AddBot();
  a->lm.CaptureInitial();
  if (cfg.LoadSave) (void)a->lm.Load();  // a missing or broken save leaves the fresh pilot
  a->lm.SetLocalSave(cfg.LoadSave);

  a->rules = files->rules;
  a->allowGrant = cfg.AllowTestGrant;
  a->adminKey = cfg.AdminKey;
  a->maxPlayers = cfg.MaxPlayers;
  a->idleTimeout = cfg.IdleTimeout;
  a->cfg = cfg;
  if (!cfg.AccountsPath.empty()) a->accounts = newAccountStore(cfg.AccountsPath);
  a->tileset.assign(m->Tileset.begin(), m->Tileset.end());
  a->renderGrid = m->RenderGrid;
  a->gridCols = m->Cols;
  a->gridRows = m->Rows;
  a->gridTile = m->tileSize();
  // Encoded now, or on the answers' thread for a large map, while the rest is set up.
  a->answers.setMap(a->MapInfo());

  a->setMode(cfg.Mode, cfg.ModeTarget, cfg.ModePrize);
  a->snapInterval = cfg.SnapshotHz > 0 ? 1.0 / static_cast<double>(cfg.SnapshotHz) : 0;
  return a;
}

base::Status Arena::Reload() {
  auto files = loadConfigs(cfg);
  if (!files.ok()) return files.error();
  rules = files->rules;
  lm.SetRules(rules);
  world.Rewards = rules.Economy.ToRewards();
  auto roster = makeRoster(files->ships);
  if (!roster.ok()) return roster.error();
  lm.SetLoadouts(std::move(*roster));
  for (auto& ship : world.Ships) {
    const loadout::Loadout* hull = lm.LoadoutByHull(ship->HullType);
    if (hull) lm.SetShipType(*ship, *hull);
  }
  return base::Ok();
}

void Arena::SetBotCount(int64_t n) {
  while (lm.BotCount() < n) {
    const int64_t before = lm.BotCount();
    lm.AddBot();
    if (lm.BotCount() == before) break;
  }
  while (lm.BotCount() > n) {
    if (!lm.RemoveBot()) break;
  }
}

void Arena::Save() { (void)lm.FlushSave(); }

sim::Ship* Arena::shipByPilot(std::string_view pilot) {
  if (pilot.empty()) return nullptr;  // a kill without killer names nobody
  for (auto& s : world.Ships) {
    if (s->Pilot == pilot) return s.get();
  }
  return nullptr;
}

}  // namespace server
