#include "replay/play.h"

#include <utility>

namespace replay {
namespace {

constexpr double kStep = 1.0 / 120;

server::Config configOf(const ConfigSnap& c) {
  server::Config cfg;
  cfg.ShipsPath = c.ShipsPath;
  cfg.GamePath = c.GamePath;
  cfg.MapPath = c.MapPath;
  cfg.Seed = c.Seed;
  cfg.PlayerShip = c.PlayerShip;
  cfg.BotShips = c.BotShips;
  cfg.ExtraBots = c.ExtraBots;
  cfg.Mode = c.Mode;
  cfg.AllowTestGrant = c.AllowTestGrant;
  return cfg;
}

}  // namespace

// Keep in step with the manager's Load, which reads the same record from the save file.
void applySave(loadout::Manager& lm, const loadout::SaveState& st) {
  loadout::pilot* p = lm.pp();
  if (lm.player == nullptr || p == nullptr) return;
  sim::Ship& player = *lm.player;
  p->money = st.Money;
  player.Exp = st.PlayerExp;
  p->ownedHulls = {player.HullType};
  p->ownedHulls.insert(st.OwnedHulls.begin(), st.OwnedHulls.end());
  p->pilotLog = st.PilotLog;
  p->loadouts.clear();
  for (const auto& [hull, names] : st.PlayerLoadouts) p->loadouts[hull] = lm.loadoutFromNames(hull, names);
  if (!st.PlayerHull.empty() && st.PlayerHull != player.HullType) {
    if (const loadout::Loadout* l = lm.LoadoutByHull(st.PlayerHull)) lm.EquipShip(*l);
  }
  lm.Recompute(player);
  if (st.Bots) lm.replaceBots(*st.Bots);
}

void applyShipInit(sim::Ship& s, const ShipInit& p) {
  if (p.Stats.MaxEnergy == 0) return;
  s.Stats = p.Stats;
  if (!p.HullType.empty()) s.HullType = p.HullType;
  s.GunLevel = p.GunLevel;
  s.BombLevel = p.BombLevel;
  s.BombProx = p.BombProx;
  s.BulletDamageLevel = p.BulletDamageLevel;
  s.BulletDamageUpgrade = p.BulletDamageUpgrade;
  s.BombDamageLevel = p.BombDamageLevel;
  s.ShrapPercent = p.ShrapPercent;
  s.BombExplodePixels = p.BombExplodePixels;
  s.Energy = s.Stats.MaxEnergy;
}

base::Result<std::unique_ptr<server::Arena>> Play(const Recording& r, const StepFn& onStep) {
  const server::Config cfg = configOf(r.Cfg);
  auto built = server::NewArena(cfg);
  if (!built) return built.error();
  std::unique_ptr<server::Arena> a = std::move(*built);

  if (!r.Save.empty()) {
    const std::string_view text(reinterpret_cast<const char*>(r.Save.data()), r.Save.size());
    auto st = loadout::DecodeSave(text);
    if (!st) return base::Error::Wrap("replay", st.error());
    applySave(a->lm, *st);
    // The recorded arena loaded its save before it started the mode.
    a->setMode(cfg.Mode, cfg.ModeTarget, cfg.ModePrize);
  }
  sim::Ship* player = a->Player();
  if (player != nullptr) {
    applyShipInit(*player, r.Player);
    if (!r.Player.Pilot.empty()) player->Pilot = r.Player.Pilot;
  }

  // The join tick: no step, then the snapshot that every single-player tick takes.
  a->Pump(0);
  a->Snapshot(a->scratch);
  // The recorded player session: in-process, so admin from the start, as the recorded one was.
  server::session ps;
  ps.shipID = a->playerID;
  ps.joined = true;
  ps.admin = true;
  size_t next = 0;  // the first recorded command not yet applied
  std::vector<sim::Event> events;
  // Idle ticks (the menu open) before input `step`: their commands, then a pump of 0 and the
  // snapshot, one tick after another. Their events go with the next step's.
  auto idleTicksBefore = [&](int64_t step) {
    while (next < r.Commands.size() && r.Commands[next].Step == step && r.Commands[next].Idle > 0) {
      const int64_t idle = r.Commands[next].Idle;
      for (; next < r.Commands.size() && r.Commands[next].Step == step && r.Commands[next].Idle == idle; next++) {
        a->applyCommand(ps, r.Commands[next].Cmd);
      }
      a->Pump(0);
      events.insert(events.end(), a->pending.begin(), a->pending.end());
      a->pending.clear();
      a->Snapshot(a->scratch);
    }
  };
  for (size_t i = 0; i < r.Inputs.size(); i++) {
    const auto step = static_cast<int64_t>(i);
    idleTicksBefore(step);
    // The control the arena stepped the player with, dead, benched or alive alike.
    if (sim::Ship* s = a->Player()) s->Control = r.Inputs[i];
    for (; next < r.Commands.size() && r.Commands[next].Step == step && r.Commands[next].Idle == 0; next++) {
      a->applyCommand(ps, r.Commands[next].Cmd);
    }
    a->Pump(kStep);
    events.insert(events.end(), a->pending.begin(), a->pending.end());
    a->pending.clear();
    a->Snapshot(a->scratch);
    if (onStep) onStep(a->world, step, events);
    events.clear();
  }
  idleTicksBefore(static_cast<int64_t>(r.Inputs.size()));
  return a;
}

}  // namespace replay
