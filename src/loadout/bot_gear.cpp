// The tier a bot is kitted for: its mean rung on the item ladders, matched to the humans it faces.
#include <algorithm>
#include <cmath>

#include "loadout/manager.h"

namespace loadout {

config::Bots Manager::botRules() const {
  // A value of exactly 0 (also a missing key) means the built-in default.
  static constexpr config::Bots defaults{0.15, 0.12, 1.0, 1.0, 3.0, 120, 0.1};
  config::Bots b = rules.Bots;
  auto fill = [](double& v, double d) {
    if (v == 0) v = d;
  };
  fill(b.MatchJitter, defaults.MatchJitter);
  fill(b.TierStep, defaults.TierStep);
  fill(b.HeatPerDeath, defaults.HeatPerDeath);
  fill(b.HeatPerKill, defaults.HeatPerKill);
  fill(b.HeatToRung, defaults.HeatToRung);
  fill(b.IdleGrace, defaults.IdleGrace);
  fill(b.DecayPerSec, defaults.DecayPerSec);
  return b;
}

botProg& Manager::seedBotProg(const sim::Ship& s) {
  loadout::botProg rec;
  const double u = rng.Float64();
  rec.jitter = (2 * u - 1) * botRules().MatchJitter;
  rec.wasAlive = s.Alive;
  return botProg[s.ID] = rec;
}

botProg& Manager::botProgFor(const sim::Ship& s) {
  auto it = botProg.find(s.ID);
  if (it != botProg.end()) return it->second;
  return seedBotProg(s);
}

double Manager::gearPower(const sim::Ship& s) {
  return GearPower(catalog, ShipID(s.HullType), &LoadoutFor(s));
}

double Manager::opponentBaseline() {
  if (humans.empty()) return player == nullptr ? 0 : gearPower(*player);
  // Human ships in list order, so the sum is the same on every run.
  double sum = 0;
  int64_t n = 0;
  for (auto& s : world->Ships) {
    if (!IsHuman(*s)) continue;
    sum += gearPower(*s);
    n++;
  }
  return n == 0 ? 0 : sum / static_cast<double>(n);
}

double Manager::personaTierBias(const sim::Persona& p) {
  if (p.Name.empty()) return 0;
  return std::clamp((p.Skill - 1) * 0.5 + 0.2 * (p.Discipline - 0.5), -0.25, 0.0);
}

double Manager::personalBaseline(const sim::Ship& s, double opponents) {
  auto it = botProg.find(s.ID);
  const double jitter = it == botProg.end() ? 0 : it->second.jitter;
  return std::clamp((1 + jitter + personaTierBias(s.Persona)) * opponents, 0.0, 1.0);
}

double Manager::targetTier(const sim::Ship& s, double opponents) {
  const loadout::botProg& rec = botProgFor(s);
  if (rec.manual) return std::clamp(rec.manualTier, 0.0, 1.0);
  const config::Bots b = botRules();
  const double heat = b.HeatToRung > 0 ? (rec.pressure / b.HeatToRung) * b.TierStep : 0;
  return std::clamp(personalBaseline(s, opponents) + heat, 0.0, 1.0);
}

void Manager::kitToTier(sim::Ship& s, double tier) {
  // NaN (from rules or the wire) would slip through the clamp: it counts as tier 0.
  const double x = std::isnan(tier) ? 0.0 : std::clamp(tier, 0.0, 1.0);
  const int64_t hull = ShipID(s.HullType);
  ItemSet& set = LoadoutFor(s);
  set.clear();
  for (const auto& cat : catalog->Categories()) {
    const std::vector<int64_t> ladder = botLadder(*catalog, cat, hull);
    if (ladder.empty()) continue;
    const auto top = static_cast<int64_t>(ladder.size()) - 1;
    int64_t rung = std::clamp<int64_t>(static_cast<int64_t>(std::round(static_cast<double>(top) * x)), 0, top);
    while (rung > 0 && SignatureBlock(s, cat, ladder[static_cast<size_t>(rung)]).Blocked) rung--;
    set[cat] = ladder[static_cast<size_t>(rung)];
  }
  const auto level = static_cast<int64_t>(std::round(2 * x)) + 1;
  shipBase[s.ID].gun = level;
  shipBase[s.ID].bomb = level;
  Recompute(s);
  s.Energy = s.Stats.MaxEnergy;
  botProgFor(s).lastKit = x;
}

}  // namespace loadout
