#include "hostile_server/cases.h"
#include "hostile_server/trickle.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "common/remote_flood.h"
#include "maps/coverage.h"
#include "maps/readers.h"
#include "protocol/envelope.h"
#include "protocol/messages_wire.h"
#include "recordstream/primitives.h"
#include "server/arena.h"
#include "snapshot/wire.h"

namespace hostile {
namespace {

constexpr uint64_t kMiB = uint64_t{1} << 20;
constexpr uint64_t kMaxFrame = 8 * kMiB;  // the largest frame a connection reads
// Empty events in a count bomb of a join answer: 60 MB of elements, some 58 KB deflated.
constexpr uint64_t kJoinBomb = 60'000'000;
// The smallest count of empty events the reader refused at e1b2af4 (SmallestRefusedEvents
// there): its 64 MiB bound on what a stream's values hold. Fixed, so that a build with other
// bounds is measured against the same message.
constexpr uint64_t kOverBound = 399'360;

// A simple seeded generator for the incompressible projectiles of the big snapshot.
struct splitmix {
  uint64_t s;
  uint64_t next() {
    uint64_t z = (s += 0x9e3779b97f4a7c15);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9;
    z = (z ^ (z >> 27)) * 0x94d049bb133111eb;
    return z ^ (z >> 31);
  }
  double unit() { return double(next() >> 11) / double(uint64_t{1} << 53); }
};

protocol::ServerMsg snapshotMsg(const snapshot::World& w) {
  return {.Kind = protocol::ServerSnapshot, .Snapshot = std::make_shared<snapshot::World>(w)};
}

// The own ship sits near the corner where an empty event happens (0, 0): in view and in hearing,
// so the effects react to every one.
constexpr double kOwnAt = 200;

// A plain snapshot: the tick and the own ship.
snapshot::World plainWorld(uint64_t tick) {
  snapshot::World w;
  w.Tick = tick;
  w.Ships = {remoteflood::ship(remoteflood::kOwnShip, kOwnAt, kOwnAt)};
  return w;
}

Bytes plainSnapshot(uint64_t tick) { return Encoded(snapshotMsg(plainWorld(tick))); }

// The join answer every case but the join bombs sends: the own ship in a plain arena.
protocol::JoinAck baseAck() {
  const Bytes frame = remoteflood::joinAck();
  auto m = protocol::DecodeServer(std::span(frame).subspan(4));
  if (!m.ok() || !m->JoinAck) {
    std::fprintf(stderr, "hostile_server: the join answer does not decode\n");
    std::exit(1);
  }
  return *m->JoinAck;
}

protocol::ServerMsg ackMsg(const protocol::JoinAck& ack) {
  return {.Kind = protocol::ServerJoinAck, .JoinAck = std::make_shared<protocol::JoinAck>(ack)};
}

// A snapshot of the tick and the own ship with `count` empty events: the events are its last
// field, after the ships.
Spliced eventsSnapshot(uint64_t tick, uint64_t count) {
  const uint64_t delta = FieldIndex<snapshot::World>("Events") - FieldIndex<snapshot::World>("Ships");
  return AppendList(StreamOf(snapshotMsg(plainWorld(tick))), 2, delta, count);
}

constexpr const char* kStatusMark = "@@hostile-status@@";

// A snapshot whose mode status text is `length` bytes of 'a'.
Spliced statusSnapshot(uint64_t tick, uint64_t length) {
  snapshot::World w = plainWorld(tick);
  w.Mode.Status = kStatusMark;
  Bytes marker = {uint8_t(w.Mode.Status.size())};
  marker.insert(marker.end(), w.Mode.Status.begin(), w.Mode.Status.end());
  return ReplaceMarker(StreamOf(snapshotMsg(w)), marker, length, 'a');
}

std::unique_ptr<Case> eventsCase(const std::string& name, uint64_t count) {
  auto c = std::make_unique<Case>();
  c->name = name;
  c->ack = Encoded(ackMsg(baseAck()));
  auto cache = std::make_shared<RunCache>();
  c->tick = [count, cache](uint64_t t, Bytes& out) {
    const Bytes f = DeflatedFrame(eventsSnapshot(t + 1, count), *cache);
    out.insert(out.end(), f.begin(), f.end());
  };
  const Bytes first = DeflatedFrame(eventsSnapshot(1, count), *cache);
  c->what = std::to_string(count) + " empty events a snapshot, " + std::to_string(first.size()) + "-byte frames";
  return c;
}

// As many empty events as a plain frame of the largest length holds.
std::unique_ptr<Case> fullFrameCase() {
  auto c = std::make_unique<Case>();
  c->name = "events_8mib_frame";
  c->ack = Encoded(ackMsg(baseAck()));
  // The envelope's 2 bytes, and room for the count's and the tick's numbers to grow.
  const uint64_t count = kMaxFrame - 2 - eventsSnapshot(1, 0).Size() - 24;
  c->tick = [count](uint64_t t, Bytes& out) {
    const Bytes f = PlainFrame(eventsSnapshot(t + 1, count));
    out.insert(out.end(), f.begin(), f.end());
  };
  c->what = std::to_string(count) + " empty events a snapshot, plain, " +
            std::to_string(PlainFrame(eventsSnapshot(1, count)).size()) + "-byte frames";
  return c;
}

// A snapshot whose status text inflates the stream to `size` bytes.
std::unique_ptr<Case> inflateCase(const std::string& name, uint64_t size) {
  auto c = std::make_unique<Case>();
  c->name = name;
  c->ack = Encoded(ackMsg(baseAck()));
  const uint64_t length = size - statusSnapshot(1, 0).Size() - 8;
  auto cache = std::make_shared<RunCache>();
  c->tick = [length, cache](uint64_t t, Bytes& out) {
    const Bytes f = DeflatedFrame(statusSnapshot(t + 1, length), *cache);
    out.insert(out.end(), f.begin(), f.end());
  };
  const Bytes first = DeflatedFrame(statusSnapshot(1, length), *cache);
  c->what = "a status text of " + std::to_string(length) + " bytes in each snapshot, " +
            std::to_string(first.size()) + "-byte frames";
  return c;
}

// The same frame every tick, after a real join answer.
std::unique_ptr<Case> garbageCase(const std::string& name, Bytes envelope, const std::string& what) {
  auto c = std::make_unique<Case>();
  c->name = name;
  c->ack = Encoded(ackMsg(baseAck()));
  auto frame = std::make_shared<const Bytes>(Frame(envelope));
  c->tick = [frame](uint64_t, Bytes& out) { out.insert(out.end(), frame->begin(), frame->end()); };
  c->what = what + ", " + std::to_string(frame->size()) + "-byte frames";
  return c;
}

Bytes randomBytes(size_t n, uint64_t seed) {
  splitmix r{seed};
  Bytes b(n);
  for (uint8_t& x : b) x = uint8_t(r.next());
  return b;
}

// A join answer, then plain snapshots as if it had been taken.
std::unique_ptr<Case> joinCase(const std::string& name, Bytes ack, const std::string& what) {
  auto c = std::make_unique<Case>();
  c->name = name;
  c->ack = std::move(ack);
  c->tick = [](uint64_t t, Bytes& out) {
    const Bytes f = plainSnapshot(t + 1);
    out.insert(out.end(), f.begin(), f.end());
  };
  c->what = what + ", a " + std::to_string(c->ack.size()) + "-byte join answer";
  return c;
}

// A join answer with a count bomb.
std::unique_ptr<Case> joinCase(const std::string& name, const Spliced& bomb, const std::string& what) {
  RunCache cache;
  return joinCase(name, DeflatedFrame(bomb, cache), what);
}

std::unique_ptr<Case> joinGridCase() {
  protocol::JoinAck ack = baseAck();
  ack.Map.TileGrid = {0xBEEF};
  const Bytes marker = {1, 0xFE, 0xBE, 0xEF};  // the count 1 and the element 0xBEEF
  return joinCase("join_map_grid", ReplaceMarker(StreamOf(ackMsg(ack)), marker, kJoinBomb, 0),
                  "map grid of " + std::to_string(kJoinBomb) + " tiles");
}

// The pilot state's list field as the last written: the state is the answer's last field, which
// is the message's, and of the state only the owned hulls are written before it.
std::unique_ptr<Case> joinStateCase(const std::string& name, const std::string& field) {
  const uint64_t delta = FieldIndex<loadout::State>(field) - FieldIndex<loadout::State>("OwnedHulls");
  return joinCase(name, AppendList(StreamOf(ackMsg(baseAck())), 3, delta, kJoinBomb),
                  "pilot " + field + " of " + std::to_string(kJoinBomb) + " empty entries");
}

// Obstacles stand on the map's grid: the plain arena's, of 16 px tiles, or one of `side` tiles.
protocol::JoinAck obstaclesAck(std::vector<sim::Rect> obstacles, int64_t side = 0) {
  protocol::JoinAck ack = baseAck();
  ack.Map.GridTile = 16;
  if (side > 0) ack.Map.Width = ack.Map.Height = double(side) * 16;
  ack.Map.GridCols = int64_t(ack.Map.Width / 16);
  ack.Map.GridRows = int64_t(ack.Map.Height / 16);
  ack.Map.Obstacles = std::move(obstacles);
  return ack;
}

// The entries a rectangle takes in the client's index of 256 px buckets (the map's side stays
// under the index's 4,096 buckets).
uint64_t entries(const sim::Rect& r) {
  auto span = [](double at, double len) { return uint64_t(std::floor((at + len) / 256) - std::floor(at / 256)) + 1; };
  return span(r.X, r.W) * span(r.Y, r.H);
}

// Obstacles as many as the index takes (maps::kMaxIndexEntries entries): `layout` gives the
// next one, or none when it has no more.
std::unique_ptr<Case> obstaclesCase(const std::string& name, const std::function<bool(sim::Rect&)>& layout,
                                    int64_t side, const std::string& what) {
  std::vector<sim::Rect> rs;
  uint64_t taken = 0;
  for (sim::Rect r; layout(r) && taken + entries(r) <= uint64_t(maps::kMaxIndexEntries);) {
    taken += entries(r);
    rs.push_back(r);
  }
  const std::string count = std::to_string(rs.size());
  return joinCase(name, Encoded(ackMsg(obstaclesAck(std::move(rs), side))),
                  count + " obstacles (" + std::to_string(taken) + " index entries) " + what);
}

std::unique_ptr<Case> obstaclesPileCase(const std::string& name, const sim::Rect& r, const std::string& what) {
  return obstaclesCase(name, [r](sim::Rect& out) { return out = r, true; }, 0, what);
}

// Rectangles of 1 to 4 tiles a side at random tiles of the plain arena.
std::unique_ptr<Case> obstaclesRandomCase() {
  auto r = std::make_shared<splitmix>(splitmix{77});
  auto layout = [r](sim::Rect& out) {
    const uint64_t w = 1 + r->next() % 4, h = 1 + r->next() % 4;
    const uint64_t c = r->next() % (250 - w), row = r->next() % (250 - h);
    out = {double(c) * 16, double(row) * 16, double(w) * 16, double(h) * 16};
    return true;
  };
  return obstaclesCase("join_obstacles_random", layout, 0, "of 1 to 4 tiles a side at random tiles of a 4,000 px arena");
}

// The worst a compile makes: one-tile walls on every other tile, in rows from the top left
// over the own ship, a tile from the map's edge as a compile leaves it.
constexpr int64_t kCheckersSide = 2760;  // tiles: more than the index's entries need
std::function<bool(sim::Rect&)> checkers() {
  auto at = std::make_shared<int64_t>(0);
  return [at](sim::Rect& out) {
    constexpr int64_t inner = kCheckersSide - 2;
    for (; *at < inner * inner; ++*at) {
      const int64_t c = *at % inner + 1, row = *at / inner + 1;
      if ((c + row) % 2 != 0) continue;
      out = {double(c) * 16, double(row) * 16, 16, 16};
      ++*at;
      return true;
    }
    return false;
  };
}

std::unique_ptr<Case> obstaclesCheckersCase() {
  return obstaclesCase("join_obstacles_checkers", checkers(), kCheckersSide,
                       "of one 16 px tile on every other tile of a " + std::to_string(kCheckersSide) + "-tile square");
}

// The same walls as a map file that a host loads: the answer's map as its arena makes it (with
// the render grid, and the arena only as tall as the walls need).
std::unique_ptr<Case> obstaclesHostCase() {
  std::vector<std::string> rows;
  uint64_t taken = 0, walls = 0;
  auto next = checkers();
  for (sim::Rect r; next(r) && taken + entries(r) <= uint64_t(maps::kMaxIndexEntries); walls++) {
    taken += entries(r);
    const auto c = size_t(r.X / 16) - 1, row = size_t(r.Y / 16) - 1;
    if (rows.size() <= row) rows.resize(row + 1, std::string(size_t(kCheckersSide - 2), '.'));
    rows[row][c] = '#';
  }
  std::string text = "tilesize: 16\n\n";
  for (const std::string& row : rows) text += row + "\n";
  auto map = maps::ParseASCII(text);
  server::Config cfg;
  if (map.ok()) cfg.PrebuiltMap = std::make_shared<const maps::Map>(std::move(*map));
  cfg.PlayerShip = "warbird";
  cfg.BotShips = {"javelin", "spider", "shark"};
  auto arena = server::NewArena(cfg);
  if (!map.ok() || !arena.ok()) {
    std::fprintf(stderr, "hostile_server: the host does not load the checkerboard\n");
    std::exit(1);
  }
  protocol::JoinAck ack = baseAck();
  ack.Map = (*arena)->MapInfo();
  return joinCase("join_obstacles_checkers_host", Encoded(ackMsg(ack)),
                  std::to_string(ack.Map.Obstacles.size()) + " obstacles, the walls of join_obstacles_checkers (" +
                      std::to_string(walls) + ") as a host's arena sends them");
}

// The longest text a server message may hold, in every text of the mode and the own ship.
constexpr uint64_t kText = protocol::kServerLimits.text;

snapshot::World textsWorld(uint64_t tick) {
  snapshot::World w = plainWorld(tick);
  for (std::string* t : {&w.Mode.Name, &w.Mode.Status, &w.Mode.Winner, &w.Ships[0].Name, &w.Ships[0].Pilot,
                         &w.Ships[0].HullType, &w.Ships[0].PersonaName}) {
    *t = std::string(kText, 'a');
  }
  return w;
}

// How many of each list a snapshot holds at its bound; 0 leaves the list as the world has it.
struct Counts {
  uint64_t ships = 0, bullets = 0, events = 0;
};

// The world's stream with its ships, projectiles and events lists of n.ships, n.bullets and
// n.events elements: the own ship first among the ships, every other element empty.
Spliced boundSnapshot(const snapshot::World& w, Counts n) {
  snapshot::World bare = w;
  if (n.ships > 0) bare.Ships.clear();
  bare.Bullets.clear();
  bare.Events.clear();
  const Stream s = StreamOf(snapshotMsg(bare));
  const size_t closing = 2;  // the world's and the message's ends
  const Bytes prefix(s.value.begin(), s.value.end() - closing);
  const size_t ships = FieldIndex<snapshot::World>("Ships");
  // The last field the prefix writes: the ships when they are in it, else found from the
  // delta the encoder writes for a list of the own ship alone.
  size_t last = ships;
  Bytes own;
  if (n.ships > 0) {
    snapshot::World one = bare;
    one.Ships = {w.Ships.at(0)};
    const Stream o = StreamOf(snapshotMsg(one));
    const uint8_t* p = o.value.data() + prefix.size();
    const uint8_t* end = o.value.data() + o.value.size() - closing;
    uint64_t delta = 0, count = 0;
    if (!std::equal(prefix.begin(), prefix.end(), o.value.begin()) ||
        recordstream::GetUint(p, end, delta) != recordstream::GetStatus::Ok ||
        recordstream::GetUint(p, end, count) != recordstream::GetStatus::Ok || count != 1) {
      std::fprintf(stderr, "hostile_server: the own ship's list is not where it was looked for\n");
      std::exit(1);
    }
    last = ships - delta;
    own.assign(p, end);
  }
  std::vector<EmptyList> lists;
  auto add = [&](const char* field, uint64_t count, Bytes leading, uint64_t leadingCount) {
    if (count == 0) return;
    const size_t at = FieldIndex<snapshot::World>(field);
    lists.push_back({.delta = at - last, .count = count, .leading = std::move(leading), .leadingCount = leadingCount});
    last = at;
  };
  add("Ships", n.ships, own, 1);
  add("Bullets", n.bullets, {}, 0);
  add("Events", n.events, {}, 0);
  return EmptyLists(s, prefix, lists, closing);
}

// Every tick a snapshot with lists at their bounds (see boundSnapshot), deflated.
std::unique_ptr<Case> boundCase(const std::string& name, Counts n, bool texts) {
  auto c = std::make_unique<Case>();
  c->name = name;
  c->ack = Encoded(ackMsg(baseAck()));
  auto cache = std::make_shared<RunCache>();
  auto world = [texts](uint64_t t) { return texts ? textsWorld(t) : plainWorld(t); };
  auto frame = [n, cache, world](uint64_t t) {
    if (n.ships == 0 && n.bullets == 0 && n.events == 0) return Encoded(snapshotMsg(world(t)));
    return DeflatedFrame(boundSnapshot(world(t), n), *cache);
  };
  c->tick = [frame](uint64_t t, Bytes& out) {
    const Bytes f = frame(t + 1);
    out.insert(out.end(), f.begin(), f.end());
  };
  std::string what;
  auto part = [&](uint64_t count, const char* of) {
    if (count == 0) return;
    what += (what.empty() ? "" : ", ") + std::to_string(count) + " " + of;
  };
  part(n.ships, "ships (the own one and empty ones)");
  part(n.bullets, "empty projectiles");
  part(n.events, "empty events");
  if (texts) what += std::string(what.empty() ? "" : ", ") + "every text of the mode and the own ship " + std::to_string(kText) + " bytes";
  c->what = what + " a snapshot, " + std::to_string(frame(1).size()) + "-byte frames";
  return c;
}

sim::Event kill(const char* killer, uint64_t pair) {
  sim::Event e;
  e.Type = sim::EventKill;
  e.Pos = {kOwnAt + 100, kOwnAt};
  e.Killer = killer;
  e.Victim = "Raider";
  e.Level = int64_t(pair);
  return e;
}

// Every kPairEvery ticks a big snapshot with a kill and a newer small one with a kill, in one
// write; plain snapshots between.
std::unique_ptr<Case> killsCase() {
  auto c = std::make_unique<Case>();
  c->name = "kills";
  c->ack = Encoded(ackMsg(baseAck()));
  auto bullets = std::make_shared<std::vector<snapshot::Bullet>>();
  splitmix r{51};
  auto bigFrame = [bullets](uint64_t tick, uint64_t pair) {
    snapshot::World w = plainWorld(tick);
    w.Bullets = *bullets;
    w.Events = {kill(kBigKiller, pair)};
    return Encoded(snapshotMsg(w));
  };
  while (bigFrame(1, 1).size() < (300u << 10)) {
    for (int i = 0; i < 4000; i++) {
      snapshot::Bullet b;
      b.ID = bullets->size() + 1;
      b.OwnerID = 2;
      b.Pos = {r.unit() * 4000, r.unit() * 4000};
      b.Vel = {r.unit() * 600 - 300, r.unit() * 600 - 300};
      bullets->push_back(b);
    }
  }
  auto next = std::make_shared<uint64_t>(1);
  c->tick = [bigFrame, next](uint64_t t, Bytes& out) {
    if (t % kPairEvery == kPairEvery - 1) {
      const uint64_t pair = t / kPairEvery + 1;
      const Bytes big = bigFrame((*next)++, pair);
      snapshot::World w = plainWorld((*next)++);
      w.Events = {kill(kSmallKiller, pair)};
      const Bytes small = Encoded(snapshotMsg(w));
      out.insert(out.end(), big.begin(), big.end());
      out.insert(out.end(), small.begin(), small.end());
      return;
    }
    const Bytes f = plainSnapshot((*next)++);
    out.insert(out.end(), f.begin(), f.end());
  };
  c->what = "every " + std::to_string(kPairEvery) + " ticks a " + std::to_string(bigFrame(1, 1).size()) +
            "-byte snapshot (" + std::to_string(bullets->size()) +
            " projectiles) with a kill, then a newer small one with a kill, in one write";
  return c;
}

}  // namespace

std::vector<std::string> CaseNames() {
  std::vector<std::string> names = {"events_20000",     "events_100000",         "events_395000",       "events_over_bound",
          "events_8mib_frame", "events_60m_deflated", "inflate_8mib",         "inflate_32mib",       "inflate_64mib",
          "garbage_zeros_64kb", "garbage_random_deflated", "garbage_bad_deflate", "join_map_grid",
          "join_pilot_ships",  "join_pilot_log",        "join_obstacles_zero", "join_obstacles_point",
          "join_obstacles_random", "join_obstacles_checkers", "join_obstacles_checkers_host", "kills",
          "bound_ships",       "bound_projectiles",     "bound_events",        "bound_texts",         "bound_all"};
  for (std::string& n : TrickleCaseNames()) names.push_back(std::move(n));
  return names;
}

std::unique_ptr<Case> MakeCase(const std::string& name) {
  if (auto c = MakeTrickleCase(name)) return c;
  if (name == "events_20000") return eventsCase(name, 20'000);
  if (name == "events_100000") return eventsCase(name, 100'000);
  if (name == "events_395000") return eventsCase(name, 395'000);
  if (name == "events_over_bound") return eventsCase(name, kOverBound);
  if (name == "events_8mib_frame") return fullFrameCase();
  // 60 MB of empty events deflate to some 60 KB, under the inflate limit.
  if (name == "events_60m_deflated") return eventsCase(name, 60'000'000);
  if (name == "inflate_8mib") return inflateCase(name, 8 * kMiB);
  if (name == "inflate_32mib") return inflateCase(name, 32 * kMiB);
  // Just under the inflate limit, and under the bound on what the decoded values hold.
  if (name == "inflate_64mib") return inflateCase(name, 64 * kMiB - 256 * 1024);
  if (name == "garbage_zeros_64kb") {
    // Some 67 MB of zeros deflate to about 64 KB; inflated, they pass the 64 MiB limit.
    Bytes env = {protocol::kVersion, 1};
    const Bytes z = DeflateRaw(Bytes(67'000'000, 0), false);
    env.insert(env.end(), z.begin(), z.end());
    return garbageCase(name, env, "a payload of 67,000,000 deflated zeros");
  }
  if (name == "garbage_random_deflated") {
    Bytes env = {protocol::kVersion, 1};
    const Bytes z = DeflateRaw(randomBytes(64 << 10, 7), false);
    env.insert(env.end(), z.begin(), z.end());
    return garbageCase(name, env, "a payload of 64 KiB of random bytes, deflated");
  }
  if (name == "garbage_bad_deflate") {
    Bytes env = {protocol::kVersion, 1};
    const Bytes g = randomBytes(64 << 10, 9);
    env.insert(env.end(), g.begin(), g.end());
    return garbageCase(name, env, "64 KiB of random bytes flagged as deflated");
  }
  if (name == "join_map_grid") return joinGridCase();
  if (name == "join_pilot_ships") return joinStateCase(name, "Ships");
  if (name == "join_pilot_log") return joinStateCase(name, "PilotLog");
  if (name == "join_obstacles_zero") return obstaclesPileCase(name, {0, 0, 0, 0}, "of 0 x 0 px at (0, 0)");
  if (name == "join_obstacles_point") {
    return obstaclesPileCase(name, {192, 192, 16, 16}, "of one 16 px tile, the own ship's");
  }
  if (name == "join_obstacles_random") return obstaclesRandomCase();
  if (name == "join_obstacles_checkers") return obstaclesCheckersCase();
  if (name == "join_obstacles_checkers_host") return obstaclesHostCase();
  if (name == "kills") return killsCase();
  if (name == "bound_ships") return boundCase(name, {.ships = snapshot::kMaxShips}, false);
  if (name == "bound_projectiles") return boundCase(name, {.bullets = snapshot::kMaxBullets}, false);
  if (name == "bound_events") return boundCase(name, {.events = snapshot::kMaxEvents}, false);
  if (name == "bound_texts") return boundCase(name, {}, true);
  if (name == "bound_all") {
    return boundCase(name, {.ships = snapshot::kMaxShips, .bullets = snapshot::kMaxBullets, .events = snapshot::kMaxEvents},
                     true);
  }
  return nullptr;
}

uint64_t SmallestRefusedEvents() {
  RunCache cache;
  auto refused = [&](uint64_t n) {
    const Bytes f = DeflatedFrame(eventsSnapshot(1, n), cache);
    cache.runs.clear();
    return !protocol::DecodeServer(std::span(f).subspan(4)).ok();
  };
  uint64_t lo = 1, hi = 8 * kMiB;  // refused(hi), not refused(lo)
  if (!refused(hi)) return 0;
  while (hi - lo > 1) {
    const uint64_t mid = lo + (hi - lo) / 2;
    (refused(mid) ? hi : lo) = mid;
  }
  return hi;
}

}  // namespace hostile
