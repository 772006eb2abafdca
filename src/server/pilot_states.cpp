#include "protocol/messages.h"
#include "server/arena.h"

namespace server {

void Arena::pickStateTurns() {
  const size_t n = sessions.size();
  // A command's sender gets its state in the tick of the result; those count toward the bound,
  // and the rest take turns with what is left of it.
  size_t granted = 0;
  for (session& s : sessions) {
    s.stateNow = s.sendState && s.joined && !s.closePending && !s.sendAck && !s.sendResults.empty();
    granted += s.stateNow && s.wire ? 1 : 0;
  }
  size_t next = stateTurn;
  for (size_t k = 0; k < n; k++) {
    const size_t i = (stateTurn + k) % n;
    session& s = sessions[i];
    if (s.stateNow) continue;
    s.stateNow = s.sendState && s.joined && !s.closePending;
    if (!s.wire) continue;
    // A TCP joiner's acknowledgement may wait for a later tick, and carries a state of its own:
    // its turn comes once the acknowledgement has gone.
    s.stateNow = s.stateNow && !s.sendAck && granted < kStatesPerTick;
    if (s.stateNow) {
      granted++;
      next = i + 1;
    }
  }
  stateTurn = n == 0 ? 0 : next % n;
  statesListed = false;
}

void Arena::sendState(session& s) {
  // The ship list is the same for every session: it is listed once a tick, and each session's
  // state is that list with its own pilot's fields set.
  if (!statesListed) {
    lm.WireShipsInto(stateRecord.Ships);
    statesListed = true;
  }
  lm.WirePilotInto(shipOf(s), stateRecord);
  protocol::ServerMsg m;
  m.Kind = protocol::ServerState;
  // Points at the record without owning it: send encodes it at once.
  m.State = std::shared_ptr<loadout::State>(std::shared_ptr<void>(), &stateRecord);
  send(s, m, true);
  s.sendState = false;
}

}  // namespace server
