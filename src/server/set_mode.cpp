#include "server/arena.h"

namespace server {

void Arena::setMode(std::string_view name, int64_t target, int64_t prize) {
  if (prize < 1) prize = rules.Economy.ModePrize;
  if (mode) mode->Cleanup(world);
  for (auto& s : world.Ships) s->Score = 0;
  // One target serves as kill target, hold seconds and lives; each mode uses its own.
  mode = NewMode(name, target, static_cast<double>(target), target, prize, world);
  world.Objective = mode->State().Hill;
  modeOver = false;
  modeOverElapsed = 0;
  stateDirty = true;
}

void Arena::Shutdown() {
  if (!accounts) return;
  for (const session& s : sessions) {
    if (!s.joined) continue;
    if (sim::Ship* ship = shipOf(s)) persistAccount(*ship);
  }
  accounts->flush(true);
  (void)accounts->settle();  // the host does not go before its pilots are on disk
}

}  // namespace server
