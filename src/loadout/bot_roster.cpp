// The bot side of the manager: adding, naming and removing bots, random items, and the gear
// tier that follows the kills between humans and bots.
#include <algorithm>
#include <array>
#include <cmath>
#include <set>

#include "base/format.h"
#include "base/numconv.h"
#include "loadout/manager.h"

namespace loadout {
namespace {

constexpr std::array<std::string_view, 20> kBotNames = {
    "Vega",  "Mauler", "Rook", "Nova",  "Specter", "Talon",  "Cipher", "Drift",   "Vortex",  "Razor",
    "Echo",  "Onyx",   "Blitz", "Comet", "Havoc",  "Saber",  "Zephyr", "Quasar", "Phantom", "Riot"};

}  // namespace

std::string Manager::nextBotName() {
  std::set<std::string, std::less<>> taken;
  for (const auto& s : world->Ships) taken.insert(s->Pilot);
  for (std::string_view name : kBotNames) {
    if (taken.count(name) == 0) return std::string(name);
  }
  // Kill events find ships by pilot name, so a generated name must not be taken either.
  std::string name;
  do {
    botSeq++;
    name = base::Sprintf("Bot-%d", botSeq);
  } while (taken.count(name) != 0);
  return name;
}

void Manager::AddBot() {
  if (BotCount() >= kMaxBots || loadouts.empty()) return;
  // Draws in a fixed order: hull, gun level, bomb level, team, persona.
  const int64_t hullPick = rng.Intn(static_cast<int64_t>(loadouts.size()));
  const Loadout hull = loadouts[static_cast<size_t>(hullPick)];
  std::string name = nextBotName();
  const int64_t gun = rng.Intn(3) + 1;
  const int64_t bomb = rng.Intn(3) + 1;
  const int64_t freq = rng.Intn(8) + 1;
  const auto& personas = sim::personaTable();
  sim::Persona persona;
  if (personas.size() > 1) {
    // Never the first entry, the default profile.
    const int64_t pick = rng.Intn(static_cast<int64_t>(personas.size()) - 1);
    persona = personas[static_cast<size_t>(1 + pick)];
  }

  auto ship = newShipOn(hull, name);
  sim::Ship& s = *ship;
  s.IsBot = true;
  s.GunLevel = gun;
  s.BombLevel = bomb;
  s.Freq = freq;
  s.Persona = persona;
  placeShip(s);
  shipItems[s.ID] = {};
  world->AddShip(std::move(ship));
  seedBotProg(s);
  kitToTier(s, targetTier(s));
}

void Manager::AddBots(int64_t n) {
  for (int64_t i = 0; i < n; i++) AddBot();
}

std::unique_ptr<sim::Ship> Manager::RemoveBot() {
  auto& ships = world->Ships;
  for (size_t i = ships.size(); i-- > 0;) {
    if (ships[i]->IsBot) return removeShip(*ships[i]);
  }
  return nullptr;
}

void Manager::RandomizeItems(sim::Ship& s) {
  const int64_t hull = ShipID(s.HullType);
  ItemSet& set = LoadoutFor(s);
  set.clear();
  for (const auto& cat : catalog->Categories()) {
    const std::vector<int64_t> allowed = catalog->AllowedIndices(cat, hull);
    if (allowed.empty()) continue;
    const int64_t at = rng.Intn(static_cast<int64_t>(allowed.size()));
    int64_t pick = allowed[static_cast<size_t>(at)];
    // A second Signature item falls back to the weakest allowed one.
    if (SignatureBlock(s, cat, pick).Blocked) pick = allowed.front();
    set[cat] = pick;
  }
  Recompute(s);
  pinPressureToGear(s);
}

void Manager::RandomizeBotItems() {
  for (auto& s : world->Ships) {
    if (s->IsBot) RandomizeItems(*s);
  }
}

void Manager::pinPressureToGear(sim::Ship& s) {
  loadout::botProg& rec = botProgFor(s);
  rec.lastKit = gearPower(s);
  rec.idle = 0;
  const config::Bots b = botRules();
  if (b.TierStep > 0) rec.pressure = std::max(0.0, (rec.lastKit - personalBaseline(s)) / b.TierStep * b.HeatToRung);
}

bool Manager::isHumanPilot(std::string_view name) const {
  return std::any_of(world->Ships.begin(), world->Ships.end(),
                     [&](const auto& s) { return s->Pilot == name && IsHuman(*s); });
}

sim::Ship* Manager::botByPilot(std::string_view name) {
  for (auto& s : world->Ships) {
    if (s->IsBot && s->Pilot == name) return s.get();
  }
  return nullptr;
}

void Manager::MaybeRankUp(std::string_view killer, std::string_view victim) {
  if (killer == victim) return;
  const bool humanKiller = isHumanPilot(killer);
  const bool humanVictim = isHumanPilot(victim);
  const config::Bots b = botRules();
  if (humanKiller && !humanVictim) {
    if (sim::Ship* bot = botByPilot(victim)) {
      loadout::botProg& rec = botProgFor(*bot);
      rec.pressure += b.HeatPerDeath;
      rec.idle = 0;
    }
  } else if (!humanKiller && humanVictim) {
    if (sim::Ship* bot = botByPilot(killer)) {
      loadout::botProg& rec = botProgFor(*bot);
      rec.pressure = std::max(0.0, rec.pressure - b.HeatPerKill);
    }
  }
}

int64_t Manager::opponentExp() const {
  double sum = 0;
  int64_t n = 0;
  for (const auto& s : world->Ships) {
    if (!IsHuman(*s)) continue;
    sum += static_cast<double>(s->Exp);
    n++;
  }
  if (n == 0) return player == nullptr ? 0 : player->Exp;
  return base::SaturateRound<int64_t>(sum / static_cast<double>(n));
}

void Manager::Tick(double dt) {
  if (!(dt > 0)) return;
  const int64_t exp = opponentExp();
  const config::Bots b = botRules();
  for (auto& owned : world->Ships) {
    sim::Ship& s = *owned;
    if (!s.IsBot) continue;
    s.Exp = exp;
    loadout::botProg& rec = botProgFor(s);
    rec.idle += dt;
    // Pressure eases only once the bot has been left alone for a while.
    if (rec.idle > b.IdleGrace && rec.pressure > 0) rec.pressure = std::max(0.0, rec.pressure - b.DecayPerSec * dt);
    // Respawned or unbenched since the last step: the new tier applies now.
    if (s.Alive && !rec.wasAlive) kitToTier(s, targetTier(s));
    rec.wasAlive = s.Alive;
  }
}

void Manager::SetBotAuto(sim::Ship& s) {
  if (!s.IsBot) return;
  botProgFor(s).manual = false;
  kitToTier(s, targetTier(s));
}

void Manager::SetBotManualTier(sim::Ship& s, double tier) {
  if (!s.IsBot) return;
  loadout::botProg& rec = botProgFor(s);
  rec.manual = true;
  // NaN from the wire would pass a clamp untouched: it counts as the lowest tier.
  rec.manualTier = std::isnan(tier) ? 0 : std::clamp(tier, 0.0, 1.0);
  kitToTier(s, targetTier(s));
}

}  // namespace loadout
