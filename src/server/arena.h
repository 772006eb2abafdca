// The authoritative game host: the simulation world, the loadout manager, the game mode and the
// sessions of every connected client. One task drives an arena at a time; only Attach may be
// called from other tasks.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "base/result.h"
#include "config/rules.h"
#include "config/ships.h"
#include "items/catalog.h"
#include "loadout/manager.h"
#include "server/account.h"
#include "server/closer.h"
#include "server/config.h"
#include "server/join_answers.h"
#include "server/join_refusal.h"
#include "server/mode.h"
#include "server/session.h"
#include "server/snapshot_frames.h"
#include "sim/world.h"
#include "snapshot/wire.h"
#include "snapshot/world.h"
#include "transport/tcp.h"

namespace server {

// Hull keys in roster order; the order sets hull prices.
inline constexpr std::array<const char*, 8> kRosterOrder = {
    "warbird", "javelin", "spider", "leviathan", "terrier", "weasel", "lancaster", "shark"};

// The arena never moves once built: the manager and the mode hold its world by address.
struct Arena {
  sim::World world;
  uint64_t playerID = 0;  // the local player ship; the first session to join takes it
  items::Catalog catalog;
  loadout::Manager lm;
  config::GameRules rules;
  std::unique_ptr<Mode> mode;
  bool modeOver = false;
  double modeOverElapsed = 0;  // seconds since the mode ended
  double acc = 0;              // fixed-step accumulator, seconds
  std::vector<sim::Event> pending;  // drained, not yet sent in a snapshot
  bool stateDirty = false;          // every joined session is owed a pilot state
  bool playerTaken = false;
  bool allowGrant = false;
  std::string adminKey;
  int64_t maxPlayers = 0;
  double idleTimeout = 0;
  // A joined session not heard from for this long reads as gone silent to a second join on its pilot.
  Nanos silentAfter = kSilentAfter;
  snapshot::World scratch;  // every snapshot is projected into this one
  // The compiled map's drawing data, for the map information sent at join.
  std::vector<uint8_t> tileset;
  std::vector<uint16_t> renderGrid;
  int64_t gridCols = 0;
  int64_t gridRows = 0;
  double gridTile = 0;
  double snapInterval = 0;  // seconds; 0 = every tick
  double snapAccum = 0;
  Config cfg;
  std::vector<session> sessions;  // in adoption order
  // Refused TCP connections kept open a little longer, so the refusal reaches the peer. They
  // hold no place among the connections waiting to join.
  struct lingering {
    std::unique_ptr<transport::Conn> conn;
    Nanos until = 0;
  };
  std::vector<lingering> closing;
  std::optional<accountStore> accounts;  // a LAN host's remote pilots; none elsewhere
  std::mutex mu;                  // guards pendIn and nothing else
  std::deque<std::unique_ptr<transport::Conn>> pendIn;  // in the order they came
  // Monotonic nanoseconds; tests replace it to move time.
  std::function<Nanos()> clock = [] {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
  };
  std::vector<uint8_t> sendBuf;  // reused by every encode
  snapshotFrames frames;         // the snapshot of this tick, encoded once for every session
  std::shared_ptr<protocol::JoinAck> ack;  // each joiner's own part of its join answer, its map left empty
  joinAnswers answers;                     // the join answers, their map encoded once
  loadout::State stateRecord;  // every pilot state is encoded from this one
  bool statesListed = false;   // its ship list is this tick's
  size_t stateTurn = 0;        // the session whose turn for a pilot state comes first
  size_t recvTurn = 0;         // the session whose turn to be read comes first
  // What the local player's session hands the arena, for a replay recorder; unset, nothing is
  // told. Input: an input taken as the ship's control. Command: a command past the rate limit,
  // just before it is applied. TickDone: the end of every tick.
  struct playerTap {
    std::function<void(const sim::Input&)> Input;
    std::function<void(const protocol::Command&)> Command;
    std::function<void()> TickDone;
  };
  playerTap tap;
  // Every connection the arena lets go of is destroyed here, off the tick.
  connCloser closer;

  Arena() = default;
  Arena(const Arena&) = delete;
  Arena& operator=(const Arena&) = delete;

  // Rereads hull tunables and rules from cfg's paths (built-in copies on failure) and re-types
  // every ship whose hull is in the new roster. A roster failure leaves the new rules in force.
  base::Status Reload();
  // Adds bots while below n and adding still works, then removes the last bots while above n.
  void SetBotCount(int64_t n);
  // Persists every joined session's account and flushes the store; nothing without one.
  void Shutdown();
  // Saves the local pilot and waits until it is on disk, for exits (only writes when the local
  // save is in use). During play the manager hands its saves to the writer and never waits.
  void Save();
  // The local player ship, or nullptr once it has left the world.
  sim::Ship* Player() { return world.FindShip(playerID); }

  // Queues a connection for a later tick to adopt; the one call any task may make. Past
  // kMaxPending waiting, one of them is closed to make room: the oldest whose peer has gone, or
  // else the oldest.
  void Attach(std::unique_ptr<transport::Conn> conn);
  // One heartbeat: adopt, reap, receive, step, broadcast. dt 0 steps nothing but still sends.
  void Tick(double dt);
  // Whole fixed steps of 1/120 s (at most 5, any backlog dropped), kills, the end of the mode.
  void Pump(double dt);
  // Drains pending events into s with the current state.
  void Snapshot(snapshot::World& s);
  snapshot::MapInfo MapInfo() const;

  // Replaces the game mode; a prize below 1 takes the rules' mode prize.
  void setMode(std::string_view name, int64_t target, int64_t prize);

  // Adopts the oldest kAdoptPerTick waiting connections; the rest wait, in order.
  void adoptNewConns();
  void reap();
  // Takes in what the sessions sent, each at most its share, TCP sessions together at most
  // kTickMessages and kTickBytes: they take turns from where the last tick ran out.
  void receive();
  // One session's share: at most max messages or about maxBytes bytes; what it took.
  std::pair<size_t, size_t> receiveFrom(session& s, Nanos now, size_t max, size_t maxBytes);
  void handleMsg(session& s, Nanos now, std::span<const uint8_t> bytes);
  // Past kMaxUnjoined TCP connections that have not joined, turns the oldest away with "server
  // busy", never one read in fewer than two receive passes: that is time to show its join, so a
  // client that sends it at once is never crowded out by idle ones.
  void shedUnjoined();
  void drainEvents();
  void checkModeEnd();
  bool dueSnapshot(double dt);
  void broadcast(bool due);
  void send(session& s, const protocol::ServerMsg& m, bool reliable);
  // An encoded plain message to an in-process session (see send).
  void sendLocal(session& s, std::span<const uint8_t> msg, bool reliable);
  void sendChat(session& s, const chatOut& c);
  // The line encoded for every session it goes to; nullptr when it cannot be encoded.
  std::shared_ptr<const chatOut> encodeChat(protocol::ChatLine line);
  void sendHeld(session& s);
  void checkStalled(session& s);
  void checkLagging(session& s, Nanos now);
  // Marks the sessions whose owed pilot state goes out in this tick: every in-process one, every
  // one with a command result in this tick (its state goes with it), and TCP ones up to
  // kStatesPerTick in all, taking turns from where the last tick stopped so that none waits for
  // long while states are owed on every tick.
  void pickStateTurns();
  void sendState(session& s);  // its pilot state, built now
  // The join acknowledgement for s with its map left empty (see joinAnswers), valid until the
  // next call.
  protocol::ServerMsg joinAckFor(const session& s);
  // Asks for s's join answer, a TCP session's only while fewer than kAcksPerTick were asked for in
  // this tick (wireAsked counts them), and queues it once it is made: true once it has gone. An
  // in-process session's goes at once. Until its answer has gone a session is sent nothing else.
  bool answerJoin(session& s, Nanos now, size_t& wireAsked);
  // Queues a refusal with reason on a TCP connection; false when it failed.
  bool sendReject(transport::Conn& c, std::string reason);
  void sendSnapshot(session& s);  // this tick's snapshot from the frames
  void bindShip(session& s, std::string_view callsign, std::string_view token);
  // A joined session holds this account token: a second session on it would fly a copy of the
  // pilot of its own, and the two would overwrite each other's progress in the accounts. The
  // refusal's reason, which says whether the host still hears from that session, or none.
  std::optional<std::string_view> flyingReason(std::string_view token, Nanos now) const;
  // Turns a join away with reason and closes the session.
  void refuseJoin(session& s, std::string reason);
  std::pair<bool, std::string> applyCommand(session& s, const protocol::Command& c);
  void relayChat(session& s, std::string_view text, bool team);
  int64_t rejoinFreq(const sim::Ship& ship) const;
  int64_t nextFreq() const;
  void persistAccount(const sim::Ship& ship);
  // Wipes the host accounts and their file, then gives every joined human a fresh pilot.
  void resetServer();
  int64_t joinedCount() const;

  sim::Ship* shipByPilot(std::string_view pilot);
  sim::Ship* humanByPilot(std::string_view pilot);
  sim::Ship* shipOf(const session& s) { return s.shipID ? world.FindShip(s.shipID) : nullptr; }
};

// Resource bounds against hostile peers: at most this many TCP sessions may wait for their join
// (beside those read in fewer than two passes), and a TCP session must join within this many
// seconds.
inline constexpr size_t kMaxUnjoined = 64;
// Connections adopted in one tick at most; the rest wait for the next ticks in the order they
// came, at most kMaxPending of them. A rain of connections thus costs each tick the same, and a
// joiner waits at most kMaxPending / kAdoptPerTick ticks (about half a second) to be adopted.
inline constexpr size_t kAdoptPerTick = 16;
inline constexpr size_t kMaxPending = 16 * kMaxUnjoined;
// What receive takes from one session in one tick: an in-process one (the host's own client)
// kPassMessages and kPassBytes, a TCP one kPassBytes and kWirePassMessages, fewer when that many
// for each TCP session would pass kTickMessages (but at least one); the rest waits in its
// connection for the next ticks, and a connection whose unread messages pile up is read no
// further until they drain. TCP sessions together take at most kTickMessages and kTickBytes in
// a tick, however many of them flood. An honest client sends one input a frame and a command
// now and then; only the newest input of a pass decides the ship's control, so the older ones
// of a pass are let go of unread, and inputs that wait a tick change nothing.
inline constexpr size_t kPassMessages = 64;
inline constexpr size_t kWirePassMessages = 4;
inline constexpr size_t kPassBytes = 64u << 10;
inline constexpr size_t kTickMessages = 64;
inline constexpr size_t kTickBytes = 256u << 10;
inline constexpr double kJoinDeadline = 5;
// What a host reads of a TCP client, by what a client sends: a first frame no larger than a join,
// then none larger than its largest message. A host listens with these, so a connection reads
// within them from its first byte, before it is attached.
inline constexpr transport::FrameBounds kClientFrames{protocol::kMaxJoinFrame, protocol::kMaxClientFrame};
static_assert(protocol::kMaxClientFrame <= transport::kFrameCeiling);
// Pilots an arena lets join, whatever its player limit: with every bot it may add, its ships
// still fit the snapshot its clients take.
inline constexpr int64_t kMaxPilots = static_cast<int64_t>(snapshot::kMaxShips) - loadout::Manager::kMaxBots;
static_assert(kMaxPilots > 0);
// How long a refused connection may stay open for its refusal to reach the peer: it closes as
// soon as the peer's system has acknowledged it, or the peer hangs up, which is usually long
// before.
inline constexpr Nanos kRefusedLinger = 2'000'000'000;
// Refused connections past this many waiting to leave are closed at once, their refusal likely
// lost with them.
inline constexpr size_t kMaxLingering = 4 * kMaxUnjoined;
// Join acknowledgements asked for by TCP sessions in one tick at most: each is its pilot's own part
// encoded, a pilot state's worth, and a crowd of joiners' answers take their turns.
inline constexpr size_t kAcksPerTick = 2;
// Pilot states sent to TCP sessions in one tick at most: each lists every ship, and every kill
// owes one to each joined session. The rest keep theirs owed for the next ticks.
inline constexpr size_t kStatesPerTick = 8;
// Chat lines sent to each session in one tick at most: a crowd's lines in one moment, sent all
// at once, cost that tick milliseconds (every line to every session, and the host's own client
// taking each in), and the next snapshot comes late for every player. The rest wait their turn
// in order, a tick or two.
inline constexpr size_t kChatLinesPerTick = 8;
// A TCP session that keeps what it is sent waiting this long, its system acknowledging not a byte
// (its connection's SendBehind), has stopped reading: it is closed. One that takes a long message
// steadily (a big map's join answer over a slow link) is not waiting, however long that takes.
// Long enough for an honest pause (a window dragged, a busy machine) wherever the socket's send
// buffer is small; its queue holds only a few snapshots meanwhile, the older ones dropped for the
// newer, and its reliable backlog is bounded in bytes by the connection.
inline constexpr Nanos kStalledSendLimit = 12'000'000'000;
// A TCP session shown the arena more than kLagLimit late (its connection's ShownBehind) for most
// of every second for kLagFor, and shown fewer than kLeastShown views of it a second meanwhile,
// cannot keep up with what it is sent, paced as it is to what its link carries: its link is too
// slow for the arena. It is told why and let go, as a refused one is. One that is late but shown
// the arena as often as that is kept: its link carries the game, late by a queue outside it (a
// home router's, a download beside it filling it). An honest hiccup (a burst of losses) lasts a
// second or two.
// The host sees only when the client's system acknowledged what it was sent: a downlink too thin
// for the arena and an uplink whose queue holds those acknowledgements up look the same from
// here, so the words name what was seen, not a direction. (This game's client keeps its own
// uplink's queue short, so a thin uplink alone holds nothing up.)
inline constexpr Nanos kLagLimit = 500'000'000;
inline constexpr Nanos kLagFor = 5'000'000'000;
inline constexpr uint64_t kLeastShown = 1;
inline constexpr const char* kTooSlowText =
    "connection too slow: the arena reached this client late, and less than once a second, for 5 s";

base::Result<std::unique_ptr<Arena>> NewArena(const Config& cfg);

// A refusal message with the given reason ("server full").
protocol::ServerMsg rejectMsg(std::string reason);

// Statistics of a hull's base tunables; the minimap zoom is always 10.
sim::ShipStats statsFromConfig(const config::Ship& hull);

}  // namespace server
