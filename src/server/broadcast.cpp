#include <algorithm>
#include <cstddef>

#include "protocol/envelope.h"
#include "protocol/messages.h"
#include "protocol/snapshot_merge.h"
#include "server/arena.h"
#include "snapshot/project.h"

namespace server {

namespace {
constexpr double kModeResetAfter = 10;
constexpr Nanos kSecondNanos = 1'000'000'000;
}  // namespace

void Arena::Snapshot(snapshot::World& s) {
  drainEvents();
  snapshot::Project(world, s, pending);
  pending.clear();
  // A warp is reported in exactly one snapshot.
  for (auto& ship : world.Ships) ship->Warped = false;
}

snapshot::MapInfo Arena::MapInfo() const {
  snapshot::MapInfo m = snapshot::CaptureMap(world);
  m.Tileset = tileset;
  m.TileGrid = renderGrid;
  m.GridCols = gridCols;
  m.GridRows = gridRows;
  m.GridTile = gridTile;
  return m;
}

protocol::ServerMsg Arena::joinAckFor(const session& s) {
  // Every session's acknowledgement is this one record with the session's own fields set; the
  // map, the bulk of it, is put in by the answers (encoded once for every joiner).
  if (!ack) ack = std::make_shared<protocol::JoinAck>();
  ack->ShipID = s.shipID;
  ack->Token = s.token;
  ack->Admin = s.admin;
  ack->Hosted = accounts.has_value();
  ack->Rules = rules;
  ack->Loadouts = lm.Loadouts();
  ack->State = lm.WireStateFor(shipOf(s));
  protocol::ServerMsg m;
  m.Kind = protocol::ServerJoinAck;
  m.JoinAck = ack;
  return m;
}

void Arena::broadcast(bool due) {
  if (sessions.empty()) {
    pending.clear();
    return;
  }
  if (due) {
    Snapshot(scratch);
    scratch.Mode = mode->State();
    snapshot::FitMode(scratch.Mode);
    if (modeOver && kModeResetAfter - modeOverElapsed > 0) {
      scratch.Mode.ResetIn = kModeResetAfter - modeOverElapsed;
    }
  }
  if (stateDirty) {
    for (session& s : sessions) {
      if (s.joined) s.sendState = true;
    }
    stateDirty = false;
  }
  pickStateTurns();
  // Points at the scratch world without owning it: one projection serves every session.
  std::shared_ptr<snapshot::World> snap(std::shared_ptr<void>(), &scratch);
  // One encoding serves every session too; each gets its AckSeq spliced in.
  bool framed = false;
  if (due) {
    scratch.AckSeq = 0;
    protocol::ServerMsg m;
    m.Kind = protocol::ServerSnapshot;
    m.Snapshot = snap;
    framed = frames.build(m).ok();
  }
  size_t wireAsked = 0;
  const Nanos now = clock();
  for (session& s : sessions) {
    if (s.closePending) continue;
    checkStalled(s);
    checkLagging(s, now);
    if (s.closePending) continue;
    sendHeld(s);
    if (s.sendAck && !answerJoin(s, now, wireAsked)) continue;
    if (!s.joined) continue;
    for (protocol::CmdResult& r : s.sendResults) {
      protocol::ServerMsg m;
      m.Kind = protocol::ServerResult;
      m.Result = std::make_shared<protocol::CmdResult>(std::move(r));
      send(s, m, true);
    }
    s.sendResults.clear();
    const size_t lines = std::min(s.sendChat.size(), kChatLinesPerTick);
    for (size_t i = 0; i < lines; i++) sendChat(s, *s.sendChat[i]);
    s.sendChat.erase(s.sendChat.begin(), s.sendChat.begin() + static_cast<std::ptrdiff_t>(lines));
    if (s.stateNow) sendState(s);
    if (due && framed) {
      sendSnapshot(s);
    } else if (due) {
      scratch.AckSeq = s.lastSeq;
      protocol::ServerMsg m;
      m.Kind = protocol::ServerSnapshot;
      m.Snapshot = snap;
      send(s, m, false);
    }
  }
}

bool Arena::answerJoin(session& s, Nanos now, size_t& wireAsked) {
  if (!s.answer) {
    if (s.wire && wireAsked == kAcksPerTick) return false;
    wireAsked += s.wire ? 1 : 0;
    if (!protocol::EncodeServerTo(joinAckFor(s), false, sendBuf).ok()) {
      s.sendAck = false;
      s.closePending = true;  // it would wait for the answer for good
      return false;
    }
    s.answer = answers.request(sendBuf);
  }
  // The host's own client joins at start-up, before anyone else: nobody waits behind it.
  auto made = s.wire ? answers.take(*s.answer) : answers.wait(*s.answer);
  if (!made) {
    // It waits for the answer with nothing to say: its idle time starts once it has it.
    s.lastRecv = now;
    return false;
  }
  s.answer.reset();
  s.sendAck = false;
  if (!made->ok()) {
    s.closePending = true;
    return false;
  }
  if (!s.wire) {
    sendLocal(s, **made, true);
    return true;
  }
  // Compressed on the writer thread, as every reliable message; one that cannot be queued closes
  // the session.
  if (!s.conn->SendFinished(transport::Delivery::Reliable, std::move(**made), &protocol::CompressEnvelope).ok()) {
    s.closePending = true;
    return false;
  }
  s.answering = true;
  return true;
}

void Arena::send(session& s, const protocol::ServerMsg& m, bool reliable) {
  // Encoded plain into a reused buffer; a TCP session's writer thread compresses it.
  if (!protocol::EncodeServerTo(m, false, sendBuf).ok()) return;
  const auto d = reliable ? transport::Delivery::Reliable : transport::Delivery::Unreliable;
  if (s.wire) {
    // A reliable message that cannot be queued would leave the client out of step for good:
    // close the session instead of carrying on without it.
    if (!s.conn->SendFinished(d, sendBuf, &protocol::CompressEnvelope).ok() && reliable) s.closePending = true;
    return;
  }
  sendLocal(s, sendBuf, reliable);
}

void Arena::sendLocal(session& s, std::span<const uint8_t> msg, bool reliable) {
  // The in-process player is never dropped for a full pipe, or the host would lose its own pilot
  // and its save: a stalled pipe drops snapshots, and reliable messages wait their turn.
  if (!reliable) {
    if (s.held.empty()) (void)s.conn->SendUnreliable(msg);
    return;
  }
  if (s.held.empty() && s.conn->SendReliable(msg).ok()) return;
  if (s.conn->IsClosed() || s.held.size() >= kMaxHeld) return;
  s.held.emplace_back(msg.begin(), msg.end());
}

std::shared_ptr<const chatOut> Arena::encodeChat(protocol::ChatLine line) {
  protocol::ServerMsg m;
  m.Kind = protocol::ServerChat;
  m.Chat = std::make_shared<protocol::ChatLine>(std::move(line));
  auto out = std::make_shared<chatOut>();
  if (!protocol::EncodeServerTo(m, false, out->plain).ok()) return nullptr;
  // The definitions are most of it, and the snapshots' compressed ones serve; compressing it
  // whole takes a tenth of a millisecond, which a crowd of chatters would take from one tick.
  if (frames.wireOf(out->plain, out->wire)) return out;
  out->wire = out->plain;
  if (!protocol::CompressEnvelope(out->wire)) return nullptr;
  return out;
}

void Arena::sendChat(session& s, const chatOut& c) {
  if (!s.wire) {
    sendLocal(s, c.plain, true);
    return;
  }
  // As any reliable message: one that cannot be queued closes the session.
  if (!s.conn->SendReliable(c.wire).ok()) s.closePending = true;
}

protocol::ServerMsg rejectMsg(std::string reason) {
  protocol::ServerMsg m;
  m.Kind = protocol::ServerReject;
  m.Reject = std::make_shared<protocol::RejectMsg>(protocol::RejectMsg{std::move(reason)});
  return m;
}

bool Arena::sendReject(transport::Conn& c, std::string reason) {
  // A refusal is a few bytes, which the envelope leaves plain: sent as it is, it goes straight
  // to the socket and costs the refused connection no writer thread.
  if (!protocol::EncodeServerTo(rejectMsg(std::move(reason)), true, sendBuf).ok()) return false;
  return c.SendReliable(sendBuf).ok();
}

void Arena::sendSnapshot(session& s) {
  if (s.wire) {
    // Compressed already: the writer only writes it, or, when a stall drops it, carries its
    // events (made once for every session) into the one that leaves next.
    frames.wireFor(s.lastSeq, sendBuf);
    if (frames.layout()) {
      // Only the events and a few bytes before them are compressed again when it carries others.
      (void)s.conn->SendSpliced(sendBuf, &protocol::MergeSnapshotEvents, frames.due(), &SpliceSnapshotEvents,
                                frames.layout());
    } else {
      (void)s.conn->SendReplaceable(sendBuf, &protocol::MergeSnapshotEvents, frames.due());
    }
    return;
  }
  frames.plainFor(s.lastSeq, sendBuf);
  if (s.held.empty()) (void)s.conn->SendUnreliable(sendBuf);
}

void Arena::checkStalled(session& s) {
  if (s.wire && s.conn->SendBehind() >= std::chrono::nanoseconds(kStalledSendLimit)) s.closePending = true;
}

void Arena::checkLagging(session& s, Nanos now) {
  // One still taking its join answer is judged by the answer's own clock (see answerBehind).
  if (!s.wire || !s.joined || s.answering) return;
  const bool late = std::chrono::nanoseconds(s.conn->ShownBehind()).count() > kLagLimit;
  if (!s.lagSecond) {
    s.lagSecond = now;
    s.secondShown = s.conn->TakenIn().Shown;
  }
  if (now - *s.lagSecond >= kSecondNanos) {
    const uint64_t shown = s.conn->TakenIn().Shown;
    // A second is late when most of it was (its median past the bound): a moment of it is a
    // snapshot that took its time, not a link that cannot carry the arena.
    if (2 * s.lagOver <= s.lagSamples) {
      s.lagSince.reset();
    } else if (!s.lagSince) {
      s.lagSince = s.lagSecond;
      s.lagShown = s.secondShown;
    }
    s.lagSecond = now;
    s.secondShown = shown;
    s.lagSamples = s.lagOver = 0;
    if (s.lagSince && now - *s.lagSince >= kLagFor &&
        shown - s.lagShown >= kLeastShown * static_cast<uint64_t>((now - *s.lagSince) / kSecondNanos)) {
      // Late throughout, yet shown the arena at least so often: its link carries the game, late
      // by a queue that no sender can skip (a router's, full of a download beside it). Judged
      // afresh from here.
      s.lagSince = now;
      s.lagShown = shown;
    }
    if (s.lagSince && now - *s.lagSince >= kLagFor) {
      // Told why: what it has in flight is what its link drains in a moment, and the refusal
      // goes past the snapshots held back for it.
      (void)sendReject(*s.conn, kTooSlowText);
      s.refused = true;
      s.closePending = true;
      return;
    }
  }
  s.lagSamples++;
  s.lagOver += late ? 1 : 0;
}

void Arena::sendHeld(session& s) {
  while (!s.held.empty() && s.conn->SendReliable(s.held.front()).ok()) s.held.pop_front();
}

}  // namespace server
