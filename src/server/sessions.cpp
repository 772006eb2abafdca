#include <algorithm>

#include "protocol/envelope.h"
#include "protocol/messages.h"
#include "server/arena.h"
#include "server/join_refusal.h"
#include "transport/conn.h"
#include "transport/slowest_link.h"

namespace server {

namespace {
// What a TCP peer sends first must be a join: a connection that opens with anything else cannot
// be a player, and is refused on its reader thread before it waits for adoption, takes a place
// among those waiting to join or a turn to be read.
bool opensWithJoin(std::span<const uint8_t> bytes) {
  auto m = protocol::DecodeClient(bytes);
  return m.ok() && m->Kind == protocol::ClientJoin && m->Join;
}
}  // namespace

void Arena::Attach(std::unique_ptr<transport::Conn> conn) {
  if (!transport::IsLocal(*conn)) conn->SetFirstCheck(&opensWithJoin);
  std::lock_guard<std::mutex> lock(mu);
  if (pendIn.size() >= kMaxPending) {
    // A connection whose peer has already gone is the one to lose; the closer closes it.
    auto gone = std::find_if(pendIn.begin(), pendIn.end(), [](const auto& c) { return c->IsClosed(); });
    if (gone == pendIn.end()) gone = pendIn.begin();
    closer.drop(std::move(*gone));
    pendIn.erase(gone);
  }
  pendIn.push_back(std::move(conn));
}

void Arena::adoptNewConns() {
  std::vector<std::unique_ptr<transport::Conn>> gone;
  {
    std::lock_guard<std::mutex> lock(mu);
    if (pendIn.empty()) return;
    // Connections closed while they waited (refused at their first message, or their peer gone)
    // are let go of without taking a turn of adoption, however many: the turns are for joiners.
    std::erase_if(pendIn, [&](std::unique_ptr<transport::Conn>& c) {
      if (!c->IsClosed()) return false;
      gone.push_back(std::move(c));
      return true;
    });
    const Nanos now = clock();
    for (size_t n = 0; n < kAdoptPerTick && !pendIn.empty(); n++) {
      std::unique_ptr<transport::Conn> conn = std::move(pendIn.front());
      pendIn.pop_front();
      const bool local = transport::IsLocal(*conn);
      session s;
      s.conn = std::move(conn);
      s.admin = local;
      s.wire = !local;
      s.lastRecv = now;
      s.adopted = now;
      sessions.push_back(std::move(s));
    }
  }
  closer.drop(std::move(gone));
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
    if (!waiting(s) || s.passes < 2) continue;
    // Told why, while the refusals waiting to leave have room; past it the reap closes it at once.
    if (refusing < kMaxLingering && sendReject(*s.conn, "server busy")) {
      s.refused = true;
      refusing++;
    }
    s.closePending = true;
    n--;
  }
}

void Arena::reap() {
  const Nanos now = clock();
  // Refused connections go once their peer has hung up or taken in the refusal, or their time
  // is up.
  std::erase_if(closing, [&](lingering& l) {
    if (!l.conn->IsClosed() && !l.conn->ReliableTaken() && now < l.until) return false;
    closer.drop(std::move(l.conn));
    return true;
  });
  std::vector<session> kept;
  kept.reserve(sessions.size());
  for (session& s : sessions) {
    bool drop = s.closePending || s.conn->IsClosed();
    // A joiner taking its join answer (minutes of the largest map over a slow link) has nothing
    // to say meanwhile: its idle time starts once its system has acknowledged all of it, or once
    // it takes it slower than the slowest link would carry it. Slower still for as long as a
    // stalled reader is given, it has stopped taking it in.
    if (s.answering) {
      // A view of the arena, sent only after the answer, has been taken in: so has the answer.
      s.answering = !s.conn->ReliableTaken() && s.conn->TakenIn().Shown == 0;
      const Nanos behind = answerBehind(s, now);
      if (s.answering && behind <= 0) s.lastRecv = now;
      if (s.answering && behind >= kStalledSendLimit) drop = true;
    }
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
    } else {
      closer.drop(std::move(s.conn));
    }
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

Nanos answerBehind(session& s, Nanos now) {
  if (!s.answering) return 0;
  const uint64_t taken = s.conn->TakenIn().Bytes;
  if (!s.answerSince) {
    s.answerSince = now;
    s.answerFrom = taken;
  }
  const uint64_t bytes = taken - std::min(taken, s.answerFrom);
  return transport::BehindSlowestLink(std::chrono::nanoseconds(now - *s.answerSince), bytes,
                                      std::chrono::nanoseconds(kAnswerGrace))
      .count();
}

namespace {
// Whether a joiner finds a pilot's place free under limit: when the arena is full, a joiner that
// holds its place only by taking its answer slower than the slowest link would carry it gives it
// up, and is let go.
bool placeFor(std::vector<session>& sessions, int64_t limit, Nanos now) {
  int64_t seated = 0;
  for (const session& s : sessions) seated += s.joined && !s.closePending ? 1 : 0;
  if (seated < limit) return true;
  for (session& s : sessions) {
    if (s.joined && !s.closePending && s.answering && answerBehind(s, now) > 0) {
      s.closePending = true;
      return true;
    }
  }
  return false;
}
}  // namespace

int64_t Arena::joinedCount() const {
  int64_t n = 0;
  for (const session& s : sessions) {
    if (s.joined) n++;
  }
  return n;
}

void Arena::receive() {
  const Nanos now = clock();
  const size_t n = sessions.size();
  size_t left = kTickMessages, leftBytes = kTickBytes;
  // Each TCP session's share is as large as lets every one be read in this tick, while that is
  // at least a message each; past it they take turns.
  size_t wired = 0;
  for (const session& s : sessions) wired += s.wire && !s.closePending ? 1 : 0;
  const size_t share = std::clamp<size_t>(wired == 0 ? 1 : kTickMessages / wired, 1, kWirePassMessages);
  std::optional<size_t> ranOut;  // the first TCP session left unread for want of budget
  for (size_t k = 0; k < n; k++) {
    const size_t i = (recvTurn + k) % n;
    session& s = sessions[i];
    if (s.closePending) continue;
    if (!s.wire) {
      (void)receiveFrom(s, now, kPassMessages, kPassBytes);
      continue;
    }
    if (ranOut) continue;
    if (left == 0 || leftBytes == 0) {
      ranOut = i;
      continue;
    }
    auto [taken, bytes] = receiveFrom(s, now, std::min(share, left), std::min(kPassBytes, leftBytes));
    left -= taken;
    leftBytes -= std::min(bytes, leftBytes);
    if (s.passes < 2) s.passes++;
  }
  if (ranOut) recvTurn = *ranOut;
}

namespace {
// Only an input's kind is looked at before it is known whether a newer one replaces it.
bool isInput(std::span<const uint8_t> bytes) {
  auto k = protocol::peekLeadingUint(bytes, "Kind");
  return k.ok() && *k == protocol::ClientInput;
}
}  // namespace

std::pair<size_t, size_t> Arena::receiveFrom(session& s, Nanos now, size_t max, size_t maxBytes) {
  size_t taken = 0, takenBytes = 0;
  // A TCP session's newest input so far, not yet read: commands and chat around it keep their
  // order, and nothing more is taken from a session marked to close. In-process sessions have
  // every input read, for the replay recorder's tap.
  std::optional<std::vector<uint8_t>> input;
  while (taken < max && takenBytes < maxBytes && !s.closePending) {
    auto bytes = s.conn->TryRecv();
    if (!bytes) break;
    taken++;
    takenBytes += bytes->size();
    s.lastRecv = now;
    if (s.wire && s.joined && isInput(*bytes)) {
      input = std::move(bytes);
      continue;
    }
    if (input) {
      handleMsg(s, now, *input);
      input.reset();
    }
    handleMsg(s, now, *bytes);
  }
  if (input) handleMsg(s, now, *input);
  return {taken, takenBytes};
}

void Arena::handleMsg(session& s, Nanos now, std::span<const uint8_t> bytes) {
  auto msg = protocol::DecodeClient(bytes);
  if (!msg.ok()) {
    if (!s.joined) s.closePending = true;
    return;
  }
  switch (msg->Kind) {
    case protocol::ClientJoin: {
      if (s.joined || !msg->Join) break;
      if (joinedCount() >= kMaxPilots || (maxPlayers > 0 && !placeFor(sessions, maxPlayers, now))) {
        refuseJoin(s, "server full");
        break;
      }
      if (auto flying = flyingReason(msg->Join->Token, now)) {
        refuseJoin(s, std::string(*flying));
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
