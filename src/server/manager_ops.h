// The manager's bot roster, economy and local-save operations come with the economy flows. The arena calls
// them through these helpers, which compile against a manager that has them or not yet: without
// them no bot is added, nothing is loaded or saved, and removal takes the last bot itself.
#pragma once

#include <cstdint>
#include <string>

#include "loadout/manager.h"

namespace server {

template <class M>
void lmAddBot(M& m) {
  if constexpr (requires { m.AddBot(); }) m.AddBot();
}

// True when a bot was removed.
template <class M>
bool lmRemoveBot(M& m) {
  if constexpr (requires { m.RemoveBot(); }) {
    return m.RemoveBot() != nullptr;
  } else {
    auto& ships = m.world->Ships;
    for (size_t i = ships.size(); i-- > 0;) {
      if (ships[i]->IsBot) return m.removeShip(*ships[i]) != nullptr;
    }
    return false;
  }
}

template <class M>
void lmCaptureInitial(M& m) {
  if constexpr (requires { m.CaptureInitial(); }) m.CaptureInitial();
}

template <class M>
void lmLoad(M& m) {
  if constexpr (requires { m.Load(); }) (void)m.Load();
}

template <class M>
void lmSave(M& m) {
  if constexpr (requires { m.Save(); }) (void)m.Save();
}

// Per-step bot gear progression.
template <class M>
void lmTick(M& m, double dt) {
  if constexpr (requires { m.Tick(dt); }) m.Tick(dt);
}

template <class M>
void lmMaybeRankUp(M& m, const std::string& killer, const std::string& victim) {
  if constexpr (requires { m.MaybeRankUp(killer, victim); }) m.MaybeRankUp(killer, victim);
}

template <class M>
void lmAwardKill(M& m, sim::Ship& s, int64_t money, int64_t exp, const std::string& victim) {
  if constexpr (requires { m.AwardKillTo(s, money, exp, victim); })
    m.AwardKillTo(s, money, exp, victim);
}

template <class M>
void lmRecordDeath(M& m, sim::Ship& s, const std::string& killer) {
  if constexpr (requires { m.RecordDeath(s, killer); }) m.RecordDeath(s, killer);
}

template <class M>
void lmAwardPrize(M& m, sim::Ship& s, int64_t money, const std::string& reason) {
  if constexpr (requires { m.AwardPrizeTo(s, money, reason); }) m.AwardPrizeTo(s, money, reason);
}

}  // namespace server
