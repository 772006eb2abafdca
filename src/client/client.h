// One joined connection's mirror of the arena: it sends the join request, inputs and commands,
// drains and applies server messages, predicts the own ship, interpolates the others, and
// answers the play screen and menus from the rules received at join. Driven by one thread, which
// calls Poll once per update; it never blocks.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/result.h"
#include "client/decoder.h"
#include "client/event_cap.h"
#include "config/rules.h"
#include "items/apply.h"
#include "items/catalog.h"
#include "loadout/state.h"
#include "loadout/views.h"
#include "protocol/messages.h"
#include "sim/event.h"
#include "sim/ship.h"
#include "sim/world.h"
#include "snapshot/mapinfo.h"
#include "snapshot/world.h"
#include "transport/conn.h"

namespace client {

class Client;
base::Result<std::unique_ptr<Client>> NewWithToken(std::shared_ptr<transport::Conn> conn,
                                                   std::string_view callsign,
                                                   std::string_view token);

using Duration = std::chrono::nanoseconds;
// Time since the client was made.
using Clock = std::function<Duration()>;

inline constexpr size_t kMaxPending = 360;  // 3 s of inputs at 120 per second
// Inputs over the network go one an update while what the client sent before has waited no
// longer than this beyond the link's round trip (see transport::Conn::QueuedFor). On an uplink
// that carries fewer, the newest waits on this side and replaces the one before it, so the
// uplink's own queue stays this short and the acknowledgements of the host's snapshots are not
// held up behind inputs: a host would read those as a slow downlink.
inline constexpr Duration kInputQueueFor = std::chrono::milliseconds(25);
// However the uplink is queued, the newest input goes at least this often (30 a second still
// steers; a little under 1/30 s, so every fourth update at 120 a second sends one), handed to the
// connection, which keeps it on this side while its link is full.
inline constexpr Duration kInputFloor = std::chrono::milliseconds(30);
inline constexpr size_t kHistoryFrames = 40;
// A server over the network that sends not a byte for this long is gone; the bytes of a message
// that arrives slower than the slowest link count only as far as that link would have come (see
// transport::ProgressAt).
inline constexpr Duration kSilenceLimit = std::chrono::seconds(10);
// A snapshot whose record stream is this long (a flood of projectiles, or thousands of empty
// entries in a frame of a few kB) takes a millisecond or more to decode: an entry costs some
// 30 ns however few bytes it takes. The length is what the stream itself comes to once
// inflated, not its size on the wire, and it is found inflating no further than this. Such
// snapshots are decoded on the decoder's thread, which rests four times the processor time each
// took, so decoding never takes more than a fifth of a core however fast a server sends them. Of
// those that wait meanwhile only the newest is decoded whole, those before it read for their
// events alone, and one that a newer snapshot has overtaken is not applied: only its events are
// queued, once it is decoded, before the newer one's. Shorter ones are all decoded at once: a
// real arena's snapshot is a few kB, a busy one's a few tens of kB. Snapshots the connection
// dropped unread, whatever their size, are read for their events on the decoder's thread too,
// never the game's (see kMaxDecoderJobs).
inline constexpr size_t kBigSnapshot = 64u << 10;
inline constexpr int kDecodeRest = 4;
// One poll applies at most this many snapshots, so a burst that goes on arriving while the game
// takes it cannot make one update as long as it: what is left waits in the connection, which
// keeps the newest and hands over those it drops with it, undecoded. A server sends one or two
// in an update.
inline constexpr size_t kMaxPolledSnapshots = 4;
// A server whose snapshots have all been refused for this long is broken, whatever the reason:
// undecodable, past a bound, or holding a number that is not finite.
inline constexpr Duration kRefusedLimit = std::chrono::seconds(3);
// A server over the network that has sent no snapshot for this long since the join answer was
// applied, or since its last one while it goes on sending other messages, shows the player nothing: no ship, no HUD,
// or a world that never moves. A real host sends its first within a second or two and tens a
// second after; a host stalled for good is silent and meets kSilenceLimit instead.
inline constexpr Duration kUnshownLimit = std::chrono::seconds(5);

struct BotProgressView {
  double Tier = 0;
  double TierTarget = 0;
  double Heat = 0;
};

class Client {
 public:
  // Use New or NewWithToken.
  Client(std::shared_ptr<transport::Conn> conn, Clock clock);

  // Sending. Commands that cannot be encoded or sent are dropped silently.
  void Send(const protocol::Command& cmd);
  // Numbers the input, sends it (over the network, when its link takes it: see kInputQueueFor)
  // and, while the predicted ship lives, applies it at once. One not sent is not lost for
  // prediction, and the host takes the newest number it gets.
  void SendInput(const sim::Input& in, double dt);
  // Applies the messages waiting on the connection, up to the kMaxPolledSnapshots-th snapshot,
  // and what the decoder has done; takes nothing while the decoder is full. Undecodable or
  // invalid ones are refused. Then decides whether the server is lost (see Lost).
  void Poll();

  // Join results.
  bool Ready() const { return ready; }
  bool Admin() const { return admin; }
  bool Hosted() const { return hosted; }
  const std::string& Rejected() const { return rejected; }
  // Why this client refused the join answer (an acknowledgement it cannot take, or an answer it
  // cannot decode); empty when it did not.
  const std::string& Refused() const { return refused; }
  // Why the server counts as lost: the connection closed, not a byte arrived from a server over
  // the network for kSilenceLimit, every snapshot for kRefusedLimit was refused, or no snapshot
  // came for kUnshownLimit (see there). A message arriving slower than the slowest link is no
  // progress for either clock (see transport::ProgressAt), and is named as the reason. Empty
  // while it is not; once set it stays.
  const std::string& Lost() const { return lost; }
  // What has arrived from the server so far, a message still arriving included (see
  // transport::Conn::Arrival): a join answer that takes long to come is seen to be coming.
  transport::Arrived Arrival() const { return conn->Arrival(); }
  // Snapshots refused so far, and messages whose kind could not be read once joined.
  uint64_t RefusedSnapshots() const { return refusedSnaps; }
  // Snapshots applied so far: the world view's projectiles change only when this does.
  uint64_t Snapshots() const { return snapsApplied; }
  uint64_t MyID() const { return myID; }
  const std::string& Token() const { return token; }

  // The world view, read in place by the play screen.
  snapshot::World& World() { return snap; }
  snapshot::MapInfo& MapInfo() { return mapInfo; }
  const items::Catalog& Catalog() const { return catalog; }
  config::GameRules Rules() const { return rules; }
  const std::vector<loadout::Loadout>& Loadouts() const { return loadouts; }

  // The queues; each drain hands over what was queued and leaves the queue empty. Events stop
  // at kMaxQueuedEvents between two drains (see KeepEvents).
  std::vector<sim::Event> DrainEvents() { return std::exchange(events, {}); }
  std::vector<protocol::CmdResult> DrainResults() { return std::exchange(results, {}); }
  std::vector<protocol::ChatLine> DrainChat() { return std::exchange(chat, {}); }

  // Pilot state.
  int64_t Money() const { return state.Money; }
  bool OwnsHull(std::string_view hull) const { return owned.contains(hull); }
  const std::vector<loadout::LogEntry>& PilotLog() const { return state.PilotLog; }
  std::pair<loadout::Loadout, bool> LoadoutByHull(std::string_view hull) const;
  // Nullptr when the id is not in the pilot state.
  const loadout::ItemSet* LoadoutFor(uint64_t id) const;
  loadout::BaseDef BaseFor(uint64_t id) const;

  // Price and gear views, computed the way the server enforces them.
  int64_t ItemPrice(std::string_view cat, int64_t index) const;
  int64_t SellValue(std::string_view cat, int64_t index) const;
  int64_t NetCost(uint64_t id, std::string_view cat, int64_t index) const;
  int64_t ShipPrice(std::string_view hull) const;
  items::Resolved Resolve(uint64_t id, const loadout::ItemSet& set) const;
  loadout::SigBlock SignatureBlock(uint64_t id, std::string_view cat, int64_t index) const;
  std::string EquippedName(uint64_t id, std::string_view cat) const;
  double GearPower(uint64_t id, std::string_view hull) const;
  BotProgressView BotProgress(uint64_t id) const;
  std::pair<bool, double> BotManual(uint64_t id) const;

  // Prediction and interpolation.
  void SetInterpDelay(Duration d) { interpDelay = d; }
  // Replaces the clock; the server counts as heard from (and, once joined, as having shown the
  // arena) at the new clock's present.
  void SetClock(Clock c) {
    if (!c) return;
    now = std::move(c);
    lastHeard = lastPoll = lastWhole = now();
    if (lastShown) lastShown = lastHeard;
  }
  double PredictionErrorPx() const { return errPos.Len(); }
  // Eases the visual error of the own ship away; once per update after Poll.
  void SmoothPredicted(double dt);
  // Places remote ships and projectiles between recorded snapshots; once per update after Poll.
  void Interpolate();
  // Until the next snapshot, Interpolate places only these projectiles of the world's list (by
  // index): the play screen names those it may draw, so a flood it cannot show costs nothing
  // per update. The rest stay where the snapshot's first update put them.
  void InterpolateOnly(uint64_t snapshot, std::span<const uint32_t> indices) {
    onlySnap = snapshot;
    only.assign(indices.begin(), indices.end());
  }
  // The ship's last warp has not yet been reached by the render time.
  bool SnappingWarp(uint64_t id) const;

 private:
  friend struct ClientPeek;  // tests read the prediction state
  friend base::Result<std::unique_ptr<Client>> NewWithToken(std::shared_ptr<transport::Conn>,
                                                            std::string_view, std::string_view);

  struct pendingInput {
    uint32_t seq = 0;
    sim::Input in;
    double dt = 0;
  };
  struct histShip {
    uint64_t id = 0;
    sim::Vec2 pos;
    double angle = 0;
    bool warped = false;
  };
  struct histBullet {
    uint64_t id = 0;
    sim::Vec2 pos;
  };
  struct histFrame {
    uint64_t serial = 0;
    Duration at{0};
    std::vector<histShip> ships;      // sorted by id
    std::vector<histBullet> bullets;  // sorted by id
  };

  void apply(protocol::ServerMsg& m, const base::Status& finite);
  // Decodes and applies one message. One that cannot be decoded refuses the join while it is
  // unanswered, and counts as a refused snapshot when it is or may be one; others are ignored.
  void take(std::span<const uint8_t> bytes);
  void refuseSnapshot(std::string why);
  // Queues the events of a big snapshot that a newer one overtook while it was being decoded.
  void carry(Decoded& d);
  // Queues the events of snapshot seq in the order the snapshots arrived: those of one newer
  // than a snapshot still in the decoder wait for its events (see held).
  void queueSnapshotEvents(uint64_t seq, std::vector<sim::Event> add);
  // Appends to the event queue, which stops at kMaxQueuedEvents.
  void queueEvents(std::vector<sim::Event> add);
  // When the server's newest bytes arrived (at, on the steady clock), on the client's clock; the
  // poll began at polled on that clock and at steadyPolled on the steady one.
  Duration heardAt(Duration polled, std::chrono::steady_clock::time_point steadyPolled,
                   std::chrono::steady_clock::time_point at) const;
  // Judges the server as of t, when the poll began; trickle tells how the message still arriving
  // came slower than the slowest link, when its last bytes did (empty otherwise).
  void checkLost(bool closed, Duration t, const std::string& trickle);
  void applyJoin(protocol::JoinAck& ack);
  void applySnapshot(snapshot::World& w);
  void setState(loadout::State s);
  const loadout::ShipState* shipState(uint64_t id) const;

  // Sends the newest input not yet sent, when its link takes it (see kInputQueueFor).
  void flushInput();
  void buildPredict();
  void reconcile();
  void writePredicted();
  void dropPredicted();
  void pushHistory();
  void updateDelay();
  // Fills inFrameA and inFrameB for the snapshot and the frames a and b.
  void findPair(const histFrame& a, const histFrame& b);
  // Places the projectile at index i at the render time, between a and b at t (none: only
  // the own ones, e seconds ahead of their snapshot).
  void placeBullet(size_t i, const histFrame* a, const histFrame* b, double t, double e);
  Duration renderDelay() const;

  // Connection.
  std::shared_ptr<transport::Conn> conn;
  // A message taken, with the snapshots dropped unread before it (see transport::Conn::TryRecvCarried).
  struct Inbound {
    std::vector<uint8_t> msg;
    std::vector<std::vector<uint8_t>> carried;
  };
  std::vector<Inbound> inbound;  // Poll's batch, kept for its capacity
  std::vector<std::vector<uint8_t>> carried;
  // Big snapshots (see kBigSnapshot) and those dropped unread go to the decoder, made with the
  // first. Snapshots are numbered as Poll finds them, dropped ones included; one older than the
  // newest taken is never applied.
  std::unique_ptr<SnapshotDecoder> decoder;
  std::deque<uint64_t> decoding;  // the numbers handed to the decoder and not come back, oldest first
  // Events of snapshots newer than the oldest still decoding, kept for it: a big snapshot that a
  // small one overtakes gives its kills before the small one's, as they happened. They wait one
  // decode at most, and at most kMaxQueuedEvents of them.
  std::vector<EventsOf> held;
  uint64_t snapsArrived = 0;
  uint64_t snapTaken = 0;
  uint64_t snapsApplied = 0;
  items::Catalog catalog;

  // Join results.
  bool ready = false;
  bool admin = false;
  bool hosted = false;
  std::string rejected;
  std::string refused;
  uint64_t myID = 0;
  std::string token;
  snapshot::MapInfo mapInfo;
  config::GameRules rules;
  std::vector<loadout::Loadout> loadouts;

  snapshot::World snap;

  loadout::State state;
  std::map<uint64_t, size_t> ships;  // ship id -> its entry in state.Ships
  std::set<std::string, std::less<>> owned;

  std::vector<sim::Event> events;
  std::vector<protocol::CmdResult> results;
  std::vector<protocol::ChatLine> chat;

  Clock now;

  // Losing the server.
  bool remote = false;  // over the network, where silence means something
  std::string lost;
  // The silence is counted from when the server's last byte arrived (the connection notes when),
  // not from when a poll took a message: a poll after a long pause (the window and GL coming up)
  // finds messages that may have waited for seconds, and a long one still arriving is progress,
  // at the slowest link's pace.
  Duration lastHeard{0};
  Duration lastPoll{0};
  uint64_t bytesHeard = 0;  // what the connection had read at the last poll
  // When the newest whole message arrived: a message still arriving may be the next snapshot.
  Duration lastWhole{0};
  // When the newest snapshot arrived, or before the first one when the join answer had been
  // applied, on the client's clock (unset until the join).
  std::optional<Duration> lastShown;
  uint64_t refusedSnaps = 0;
  std::optional<Duration> refusingSince;  // first refused snapshot since the last one taken
  std::string lastRefusal;

  // Prediction.
  uint32_t seq = 0;
  // Inputs over the network: the newest not yet sent, and when the last one went.
  std::optional<protocol::InputMsg> unsentInput;
  std::optional<Duration> inputSentAt;
  std::optional<sim::World> predict;
  std::optional<sim::Ship> predShip;
  std::deque<pendingInput> pending;
  sim::Vec2 errPos;
  double errAng = 0;
  sim::Vec2 predOffset;
  sim::Vec2 predShown;

  // Interpolation.
  Duration interpDelay{0};
  Duration effDelay{0};
  std::deque<histFrame> history;
  Duration snapAt{0};
  uint64_t framesPushed = 0;
  std::vector<sim::Vec2> bulletBase;  // the snapshot's own positions, by index
  // Where each projectile of the snapshot is in the two frames interpolated between (kNone: in
  // neither), found once per snapshot and pair of frames rather than on every update.
  static constexpr uint32_t kNone = UINT32_MAX;
  std::vector<uint32_t> inFrameA, inFrameB;
  uint64_t pairSnap = 0, pairFrame = 0;
  uint64_t onlySnap = 0;  // the snapshot that only was named for (0: none)
  std::vector<uint32_t> only;
  std::map<uint64_t, Duration> warpAt;
  double arrInterval = 0;
  double arrJitter = 0;
  Duration prevArr{0};
  bool haveArr = false;
};

base::Result<std::unique_ptr<Client>> NewWithToken(std::shared_ptr<transport::Conn> conn,
                                                   std::string_view callsign,
                                                   std::string_view token);
base::Result<std::unique_ptr<Client>> New(std::shared_ptr<transport::Conn> conn,
                                          std::string_view callsign);

// The shorter turn from b to a, in (-pi, pi].
double angleDiff(double a, double b);
// From a toward b by the fraction t, the shorter way round.
double lerpAngle(double a, double b, double t);

}  // namespace client
