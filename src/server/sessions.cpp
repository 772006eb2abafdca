#include "protocol/messages.h"
#include "server/arena.h"
#include "transport/conn.h"

namespace server {

void Arena::adoptNewConns() {
  std::lock_guard<std::mutex> lock(mu);
  if (pendIn.empty()) return;
  const Nanos now = clock();
  for (auto& conn : pendIn) {
    const bool local = transport::IsLocal(*conn);
    session s;
    s.conn = std::move(conn);
    s.admin = local;
    s.wire = !local;
    s.lastRecv = now;
    s.adopted = now;
    s.fresh = true;
    sessions.push_back(std::move(s));
  }
  pendIn.clear();
}

namespace {
// A TCP connection still to be heard from: one that may be turned away to make room.
bool waiting(const session& s) { return s.wire && !s.joined && !s.closePending; }
}  // namespace

void Arena::shedUnjoined() {
  size_t n = 0, refusing = closing.size();
  for (const session& s : sessions) {
    n += waiting(s) ? 1 : 0;
    refusing += s.refused ? 1 : 0;
  }
  // Sessions are in adoption order: the first are the ones that have sat silent longest.
  for (session& s : sessions) {
    if (n <= kMaxUnjoined) break;
    if (!waiting(s) || s.fresh) continue;
    // Told why, while the refusals waiting to leave have room; past it the reap closes it at once.
    if (refusing < kMaxLingering && sendReject(*s.conn, "server busy")) {
      s.refused = true;
      refusing++;
    }
    s.closePending = true;
    n--;
  }
  for (session& s : sessions) s.fresh = false;
}

void Arena::reap() {
  const Nanos now = clock();
  // Refused connections go once their peer has hung up or their time is up.
  std::erase_if(closing, [&](lingering& l) {
    if (!l.conn->IsClosed() && now < l.until) return false;
    closer.drop(std::move(l.conn));
    return true;
  });
  std::vector<session> kept;
  kept.reserve(sessions.size());
  for (session& s : sessions) {
    bool drop = s.closePending || s.conn->IsClosed();
    if (!drop && s.wire && idleTimeout > 0 && s.lastRecv &&
        static_cast<double>(now - *s.lastRecv) / 1e9 > idleTimeout) {
      drop = true;
    }
    if (!drop && s.wire && !s.joined && static_cast<double>(now - s.adopted) / 1e9 > kJoinDeadline) {
      drop = true;
    }
    if (!drop) {
      kept.push_back(std::move(s));
      continue;
    }
    if (s.refused && s.wire && !s.conn->IsClosed() && closing.size() < kMaxLingering) {
      // Closing at once would throw away the refusal still queued for the writer thread.
      closing.push_back({std::move(s.conn), now + kRefusedLinger});
      continue;
    }
    closer.drop(std::move(s.conn));
    if (s.joined) {
      if (sim::Ship* ship = shipOf(s)) {
        persistAccount(*ship);
        if (accounts) accounts->flush(true);
        lm.removeShip(*ship);
      }
    }
  }
  sessions = std::move(kept);
}

int64_t Arena::joinedCount() const {
  int64_t n = 0;
  for (const session& s : sessions) {
    if (s.joined) n++;
  }
  return n;
}

void Arena::receive() {
  const Nanos now = clock();
  for (session& s : sessions) {
    if (s.closePending) continue;
    size_t taken = 0, takenBytes = 0;
    while (taken < kPassMessages && takenBytes < kPassBytes) {
      auto bytes = s.conn->TryRecv();
      if (!bytes) break;
      taken++;
      takenBytes += bytes->size();
      s.lastRecv = now;
      auto msg = protocol::DecodeClient(*bytes);
      if (!msg.ok()) {
        if (!s.joined) s.closePending = true;
        continue;
      }
      if (s.closePending) continue;  // refused earlier in this pass: nothing more is taken in
      switch (msg->Kind) {
        case protocol::ClientJoin: {
          if (s.joined || !msg->Join) break;
          if (maxPlayers > 0 && joinedCount() >= maxPlayers) {
            send(s, rejectMsg("server full"), true);
            s.closePending = true;
            s.refused = true;
            break;
          }
          bindShip(s, msg->Join->Name, msg->Join->Token);
          s.joined = true;
          s.sendAck = true;
          break;
        }
        case protocol::ClientInput: {
          if (!s.joined || !msg->Input) break;
          // Unsigned order: equal is accepted, an older number is dropped.
          if (msg->Input->Seq < s.lastSeq) break;
          s.lastSeq = msg->Input->Seq;
          if (sim::Ship* ship = shipOf(s)) {
            ship->Control = msg->Input->In;
            if (tap.Input && ship->ID == playerID) tap.Input(ship->Control);
          }
          break;
        }
        case protocol::ClientCmd: {
          if (!s.joined || !msg->Cmd) break;
          const protocol::Command& c = *msg->Cmd;
          if (c.Kind != 18 && !s.allowCmd(now)) {
            s.sendResults.push_back({c.Kind, false, "slow down"});
            break;
          }
          if (tap.Command && s.shipID == playerID && s.shipID != 0) tap.Command(c);
          auto [ok, text] = applyCommand(s, c);
          if (c.Kind == 18) break;
          s.sendState = true;
          s.sendResults.push_back({c.Kind, ok, std::move(text)});
          if (ok) {
            if (sim::Ship* ship = shipOf(s)) persistAccount(*ship);
          }
          break;
        }
        default:
          break;
      }
    }
  }
}

void Arena::bindShip(session& s, std::string_view callsign, std::string_view token) {
  sim::Ship* player = Player();
  if (!playerTaken && player) {
    std::vector<std::string> taken;
    for (auto& ship : world.Ships) {
      if (!ship->Pilot.empty() && ship->Pilot != player->Pilot) taken.push_back(ship->Pilot);
    }
    player->Pilot = sanitizeCallsign(callsign, taken);
    s.shipID = player->ID;
    playerTaken = true;
  } else {
    std::vector<std::string> taken;
    for (auto& ship : world.Ships) {
      if (!ship->Pilot.empty()) taken.push_back(ship->Pilot);
    }
    std::string name = sanitizeCallsign(callsign, taken);
    s.shipID = lm.AddHuman(name, nextFreq()).ID;
  }
  // Without an account store the session keeps no token; the join's token is not echoed back.
  if (!accounts) return;
  // A presented token is used as it comes; one too long or not UTF-8 is replaced, never stored.
  s.token = validToken(token) ? std::string(token) : mintToken();
  sim::Ship* ship = shipOf(s);
  // The host's own pilot comes from the local save when that is in use, never from an account.
  if (!ship || (cfg.LoadSave && ship->ID == playerID)) return;
  if (const loadout::PilotSave* rec = accounts->get(s.token)) lm.ImportPilot(*ship, *rec);
}

void Arena::resetServer() {
  // The store's writer deletes the file, in order with the writes before it.
  if (accounts) accounts->clear();
  for (session& s : sessions) {
    if (!s.joined) continue;
    sim::Ship* ship = shipOf(s);
    if (!ship || (cfg.LoadSave && ship->ID == playerID)) continue;
    lm.ResetHuman(*ship);
    s.sendState = true;
  }
}

int64_t Arena::nextFreq() const {
  for (int64_t f = 0; f <= 99; f++) {
    bool used = false;
    for (const auto& ship : world.Ships) {
      if (ship->Freq == f) {
        used = true;
        break;
      }
    }
    if (!used) return f;
  }
  return 99;
}

int64_t Arena::rejoinFreq(const sim::Ship& ship) const {
  std::map<int64_t, int64_t> count;
  for (const auto& o : world.Ships) {
    if (o.get() == &ship || o->Benched || o->Freq < 0) continue;
    count[o->Freq]++;
  }
  bool crowded = false;
  for (const auto& [f, n] : count) {
    if (n > 1) crowded = true;
  }
  if (crowded) {
    int64_t best = -1, fewest = 0;
    for (const auto& [f, n] : count) {
      if (f > 99) continue;
      if (best < 0 || n < fewest) {
        best = f;
        fewest = n;
      }
    }
    if (best >= 0) return best;
  }
  return nextFreq();
}

}  // namespace server
