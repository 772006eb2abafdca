#include "client/client.h"

#include <algorithm>

#include "base/format.h"
#include "client/validate.h"
#include "protocol/messages_wire.h"
#include "protocol/snapshot_merge.h"
#include "transport/rate_clock.h"

namespace client {
namespace {
constexpr protocol::CmdKind kAdminAuth = 22;  // the admin login command

// A snapshot decoded on the decoder's thread (see kBigSnapshot): known by the length of its
// stream once inflated, found inflating no further than that.
bool forDecoder(std::span<const uint8_t> snapshot) { return StreamLength(snapshot, kBigSnapshot) >= kBigSnapshot; }

}  // namespace

Client::Client(std::shared_ptr<transport::Conn> c, Clock clock)
    : conn(std::move(c)), catalog(items::Load()), now(std::move(clock)) {
  remote = !transport::IsLocal(*conn);
  lastHeard = lastPoll = lastWhole = now();
  // Snapshots are the one kind a newer one replaces: when the game falls behind, the oldest
  // unread ones go, carried undecoded to the one that replaces them and handed over with it, to
  // be read for their events on the decoder's thread; joins, results, chat and state never go.
  // The connection's reader, which may read every connection of the process, only peeks at the
  // kind: nothing is merged or decoded there.
  conn->SetDroppable(
      [](std::span<const uint8_t> msg) {
        base::Result<protocol::ServerKind> k = protocol::PeekServerKind(msg);
        return k.ok() && *k == protocol::ServerSnapshot;
      },
      &protocol::MergeSnapshotEvents);
}

base::Result<std::unique_ptr<Client>> NewWithToken(std::shared_ptr<transport::Conn> conn,
                                                   std::string_view callsign,
                                                   std::string_view token) {
  const auto start = std::chrono::steady_clock::now();
  auto c = std::make_unique<Client>(std::move(conn), [start] {
    return std::chrono::duration_cast<Duration>(std::chrono::steady_clock::now() - start);
  });
  // A token longer than a host takes is one it would replace with a fresh one, and would make the
  // join more than a host reads: none is sent instead, to the same end.
  if (token.size() > protocol::kMaxTokenBytes) token = {};
  protocol::ClientMsg m{.Kind = protocol::ClientJoin,
                        .Join = std::make_shared<protocol::JoinReq>(protocol::JoinReq{
                            .Name = std::string(callsign), .Token = std::string(token)})};
  auto bytes = protocol::EncodeClient(m);
  if (!bytes.ok()) return bytes.error();
  if (base::Status st = c->conn->SendReliable(*bytes); !st.ok()) {
    // A server that closed before the request could go is named by why it closed, which the
    // send's own error does not tell.
    if (std::string why = c->conn->CloseReason(); !why.empty()) {
      return base::Errorf("join: %w (%s)", st.error(), why);
    }
    return base::Errorf("join: %w", st.error());
  }
  return c;
}

base::Result<std::unique_ptr<Client>> New(std::shared_ptr<transport::Conn> conn,
                                          std::string_view callsign) {
  return NewWithToken(std::move(conn), callsign, "");
}

void Client::Send(const protocol::Command& cmd) {
  auto bytes = protocol::EncodeClient({.Kind = protocol::ClientCmd, .Cmd = std::make_shared<protocol::Command>(cmd)});
  if (bytes.ok()) (void)conn->SendReliable(*bytes);
}

void Client::Poll() {
  const Duration polled = now();
  const auto steadyPolled = std::chrono::steady_clock::now();
  // Closed before the drain: everything the connection will ever hold is in its inbox already,
  // so a refusal sent just before the close is read first.
  const bool closed = conn->IsClosed();
  auto isSnapshot = [](std::span<const uint8_t> bytes) {
    base::Result<protocol::ServerKind> k = protocol::PeekServerKind(bytes);
    return k.ok() && *k == protocol::ServerSnapshot;
  };
  // What waits now, taken before any is decoded: messages that arrive while these are applied
  // wait for the next update, so a server that sends faster than the game decodes cannot hold
  // the game inside one update. Nor can one whose burst keeps arriving while this drains: past
  // kMaxPolledSnapshots the rest wait too, where the connection drops the oldest and keeps
  // their events.
  inbound.clear();
  size_t snaps = 0;
  bool drained = true;
  // While the decoder has more waiting than it may hold, nothing more is taken: what comes waits
  // in the connection, whose own bounds hold the server back.
  const bool backedUp = decoder && decoder->Full();
  if (backedUp) drained = false;
  while (!backedUp) {
    std::optional<std::vector<uint8_t>> bytes = conn->TryRecvCarried(carried);
    if (!bytes) break;
    const bool snap = isSnapshot(*bytes);
    inbound.push_back({std::move(*bytes), std::move(carried)});
    if (snap && ++snaps == kMaxPolledSnapshots) {
      drained = false;
      break;
    }
  }
  // Any byte is the server's progress, a message still arriving included (a big map's answer),
  // and so is what waits for this client's own decoder; but a message arriving slower than the
  // slowest link is progress only as far as that link would have carried it (see
  // transport::ProgressAt), so a trickle of bytes is silence.
  const transport::Arrived arrival = conn->Arrival();
  const auto progressAt = transport::ProgressAt(arrival);
  Duration heard = lastHeard;
  if (!backedUp && progressAt < arrival.At) {
    const auto age = std::chrono::duration_cast<Duration>(steadyPolled - progressAt);
    heard = std::max(lastHeard, std::min(polled, polled - age));
  } else if (backedUp || !inbound.empty() || arrival.Bytes != bytesHeard) {
    heard = heardAt(polled, steadyPolled, arrival.At);
  }
  bytesHeard = arrival.Bytes;
  // What the decoder has done arrived before anything drained now, so it goes first: a big
  // snapshot is applied unless a newer one was taken while it was being decoded, when only its
  // events are, as are those of every snapshot read for its events alone.
  if (decoder) {
    for (Decoded& d : decoder->Take()) {
      while (!decoding.empty() && decoding.front() <= d.seq) decoding.pop_front();
      if (d.whole && d.seq > snapTaken) {
        snapTaken = d.seq;
        if (d.msg.ok()) {
          apply(*d.msg, d.finite);
        } else {
          refuseSnapshot(d.msg.error().Text());
        }
        // Held events of newer ones that waited for it go now, in the order they came.
        queueSnapshotEvents(d.seq, {});
      } else {
        carry(d);
      }
    }
  }
  const uint64_t snapsBefore = snapsArrived;
  for (Inbound& in : inbound) {
    // Snapshots dropped unread before this one are read for their events on the decoder's thread,
    // and those events come before this one's.
    for (std::vector<uint8_t>& dropped : in.carried) {
      const uint64_t seq = ++snapsArrived;
      if (!decoder) decoder = std::make_unique<SnapshotDecoder>(kDecodeRest);
      decoder->SubmitEvents(seq, std::move(dropped));
      decoding.push_back(seq);
    }
    if (!isSnapshot(in.msg)) {
      take(in.msg);
      continue;
    }
    const uint64_t seq = ++snapsArrived;
    // A big one goes to the decoder even when a newer snapshot follows: that one is shown
    // first, and the big one's events come when it has been decoded, before the newer one's.
    if (forDecoder(in.msg)) {
      if (!decoder) decoder = std::make_unique<SnapshotDecoder>(kDecodeRest);
      decoder->Submit(seq, std::move(in.msg));
      decoding.push_back(seq);
      continue;
    }
    snapTaken = seq;
    take(in.msg);
  }
  if (ready && !lastShown) {
    // The arena can be shown from now on: the time this poll took reading the join answer (seconds
    // for the largest map on a slow machine) is the client's own, not the server's delay.
    lastShown = now();
  } else if (ready && snapsArrived != snapsBefore) {
    lastShown = heard;
  }
  lastHeard = heard;
  if (!inbound.empty()) lastWhole = heard;
  lastPoll = polled;
  if (events.size() > kMaxQueuedEvents) KeepEvents(events, kMaxQueuedEvents);
  // An input held for its link goes once the link takes it, though no newer one comes (a menu
  // opened).
  flushInput();
  // A close is told once everything before it has been read (a refusal, say). The server is
  // judged as of when this poll began: what arrived while it worked is the next poll's to take.
  // A message whose bytes came slower than the slowest link carries them is why the server is
  // lost, by whichever clock runs out first.
  checkLost(closed && drained, polled, progressAt < arrival.At ? transport::BehindWords(arrival, steadyPolled) : "");
}

void Client::take(std::span<const uint8_t> bytes) {
  Decoded d = Decode(0, bytes);
  if (d.msg.ok()) {
    apply(*d.msg, d.finite);
    return;
  }
  base::Result<protocol::ServerKind> kind = protocol::PeekServerKind(bytes);
  // Until the join is answered a server sends nothing but its answer, so a message that cannot
  // be read then is that answer, refused, whatever its kind claims to be.
  if (!ready && (!kind.ok() || *kind == protocol::ServerJoinAck || *kind == protocol::ServerReject)) {
    refused = base::Errorf("client: join answer refused: %w", d.msg.error()).Text();
    return;
  }
  // One whose kind cannot be read might have been a snapshot: a server that sends nothing else
  // freezes the world as surely as one whose snapshots all break a bound.
  if (!kind.ok() || *kind == protocol::ServerSnapshot) refuseSnapshot(d.msg.error().Text());
}

void Client::refuseSnapshot(std::string why) {
  refusedSnaps++;
  lastRefusal = std::move(why);
  if (!refusingSince) refusingSince = now();
}

void Client::carry(Decoded& d) {
  std::vector<sim::Event> late;
  if (!d.whole) {
    late = std::move(d.events);
  } else if (d.msg.ok() && d.finite.ok() && d.msg->Snapshot) {
    late = std::move(d.msg->Snapshot->Events);
    DropUnknownEvents(late);
    KeepEvents(late, protocol::kMaxMergedEvents);
  }
  // Queued (or let go of what waited for it) even when it holds none.
  queueSnapshotEvents(d.seq, std::move(late));
}

void Client::queueSnapshotEvents(uint64_t seq, std::vector<sim::Event> add) {
  if (held.empty() && (decoding.empty() || seq < decoding.front())) {
    queueEvents(std::move(add));
    return;
  }
  if (!add.empty()) held.push_back({seq, std::move(add)});
  std::stable_sort(held.begin(), held.end(), [](const EventsOf& a, const EventsOf& b) { return a.seq < b.seq; });
  size_t out = 0;
  for (; out < held.size() && (decoding.empty() || held[out].seq < decoding.front()); out++) {
    queueEvents(std::move(held[out].events));
  }
  held.erase(held.begin(), held.begin() + static_cast<std::ptrdiff_t>(out));
  // Only a server that floods both kinds comes here. Cut once they hold twice the bound, so a
  // poll that queues hundreds of snapshots moves each event about once.
  size_t total = 0;
  for (const EventsOf& h : held) total += h.events.size();
  if (total >= 2 * kMaxQueuedEvents) {
    KeepEventsAcross(held, kMaxQueuedEvents);
    std::erase_if(held, [](const EventsOf& h) { return h.events.empty(); });
  }
}

void Client::queueEvents(std::vector<sim::Event> add) {
  if (events.empty()) {
    events = std::move(add);
  } else {
    events.insert(events.end(), std::make_move_iterator(add.begin()), std::make_move_iterator(add.end()));
  }
  // Cut once it holds twice the bound, and to the bound as the poll ends (see Poll): what
  // survives is what a cut of all of it would keep, and each event is moved about once.
  if (events.size() >= 2 * kMaxQueuedEvents) KeepEvents(events, kMaxQueuedEvents);
}

Duration Client::heardAt(Duration polled, std::chrono::steady_clock::time_point steadyPolled,
                         std::chrono::steady_clock::time_point at) const {
  // A connection without a reader thread of its own notes no arrivals: heard at this poll.
  if (at == std::chrono::steady_clock::time_point()) return polled;
  const auto age = steadyPolled - at;
  // What this poll took arrived after the previous poll took everything, and before this one.
  // (A test's clock may run backwards: the bounds never cross.)
  const Duration earliest = std::min(std::max(lastPoll, lastHeard), polled);
  return std::clamp(polled - std::chrono::duration_cast<Duration>(age), earliest, polled);
}

void Client::checkLost(bool closed, Duration t, const std::string& trickle) {
  if (!lost.empty()) return;
  if (closed) {
    // A host that lets a joined client go says why first (too slow a link, say): that is the
    // reason, not the close that follows it.
    lost = ready && !rejected.empty() ? rejected : conn->CloseReason();
    if (lost.empty()) lost = "connection closed";
    return;
  }
  auto tooSlow = [&] { return "the server sends too slowly (" + trickle + ")"; };
  if (remote && t - lastHeard >= kSilenceLimit) {
    lost = !trickle.empty() ? tooSlow()
                            : base::Sprintf("nothing from the server for %d s",
                                            std::chrono::duration_cast<std::chrono::seconds>(kSilenceLimit).count());
  } else if (refusingSince && now() - *refusingSince >= kRefusedLimit) {
    lost = base::Sprintf("every snapshot for %d s was refused (%s)",
                         std::chrono::duration_cast<std::chrono::seconds>(kRefusedLimit).count(),
                         lastRefusal);
  } else if (remote && lastShown && t - *lastShown >= kUnshownLimit &&
             (snapsArrived == 0 || lastWhole > *lastShown || !trickle.empty())) {
    // A message still arriving may be the next snapshot, unless its bytes come slower than the
    // slowest link.
    lost = !trickle.empty() ? tooSlow()
                            : base::Sprintf("the server sent no view of the arena for %d s",
                                            std::chrono::duration_cast<std::chrono::seconds>(kUnshownLimit).count());
  }
}

// A message that carries a non-finite number anywhere is refused whole: nothing downstream has
// to wonder whether a position can be turned into a pixel.
void Client::apply(protocol::ServerMsg& m, const base::Status& finite) {
  switch (m.Kind) {
    case protocol::ServerJoinAck:
      if (!m.JoinAck) return;
      if (!finite.ok()) {
        refused = finite.error().Text();
        return;
      }
      if (base::Status st = CheckMapInfo(m.JoinAck->Map); !st.ok()) {
        refused = st.error().Text();
        return;
      }
      refused.clear();
      applyJoin(*m.JoinAck);
      return;
    case protocol::ServerSnapshot:
      if (!m.Snapshot) return;
      if (!finite.ok()) {
        refuseSnapshot(finite.error().Text());
        return;
      }
      refusingSince.reset();
      applySnapshot(*m.Snapshot);
      return;
    case protocol::ServerState:
      if (m.State && finite.ok()) setState(std::move(*m.State));
      return;
    case protocol::ServerResult:
      if (!m.Result) return;
      if (m.Result->Cmd == kAdminAuth && m.Result->OK) admin = true;
      results.push_back(std::move(*m.Result));
      return;
    case protocol::ServerChat:
      if (m.Chat) chat.push_back(std::move(*m.Chat));
      return;
    case protocol::ServerReject:
      if (m.Reject) rejected = m.Reject->Reason;
      return;
  }
}

void Client::applyJoin(protocol::JoinAck& ack) {
  myID = ack.ShipID;
  token = ack.Token;
  admin = ack.Admin;
  hosted = ack.Hosted;
  mapInfo = std::move(ack.Map);
  mapInfo.Init();
  rules = ack.Rules;
  loadouts = std::move(ack.Loadouts);
  setState(std::move(ack.State));
  buildPredict();
  ready = true;
}

void Client::applySnapshot(snapshot::World& w) {
  DropUnknownEvents(w.Events);
  // A flood is cut before it is copied, and its room given back with the world it came in.
  if (w.Events.size() > kMaxQueuedEvents) {
    KeepEvents(w.Events, kMaxQueuedEvents);
    w.Events.shrink_to_fit();
  }
  queueSnapshotEvents(snapTaken, w.Events);
  snap = std::move(w);
  snap.Reindex();
  snapsApplied++;
  reconcile();
  if (interpDelay > Duration::zero()) pushHistory();
}

void Client::setState(loadout::State s) {
  state = std::move(s);
  ships.clear();
  for (size_t i = 0; i < state.Ships.size(); i++) ships[state.Ships[i].ID] = i;
  owned = {state.OwnedHulls.begin(), state.OwnedHulls.end()};
}

const loadout::ShipState* Client::shipState(uint64_t id) const {
  auto it = ships.find(id);
  return it == ships.end() ? nullptr : &state.Ships[it->second];
}

}  // namespace client
