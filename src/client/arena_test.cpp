// The client against a real arena across a pipe that plays a network: 50 ms each way with jitter.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>

#include "client/testing_test.h"
#include "maps/builtin.h"
#include "maps/readers.h"
#include "server/arena.h"
#include "transport/tcp.h"
#include <thread>

namespace client {
namespace {

// A flight that turns, thrusts, burns and brakes in turn, four seconds a lap.
sim::Input script(int tick) {
  switch ((tick / 60) % 8) {
    case 0: return {.Thrust = true};
    case 1: return {.Thrust = true, .Right = true};
    case 2: return {.Right = true};
    case 3: return {.Thrust = true, .Afterburner = true};
    case 4: return {.Reverse = true, .Left = true};
    case 5: return {};
    case 6: return {.Thrust = true, .Left = true};
    default: return {.Reverse = true};
  }
}

// A host on the default map with its three named bots, sending 60 snapshots a second.
server::Config hostConfig(int64_t seed) {
  server::Config cfg;
  cfg.Seed = seed;
  cfg.PlayerShip = "warbird";
  cfg.BotShips = {"javelin", "spider", "shark"};
  cfg.SnapshotHz = 60;
  return cfg;
}

TEST(Arena, PredictionHoldsAcrossALaggyLink) {
  auto made = server::NewArena(hostConfig(11));
  ASSERT_TRUE(made.ok()) << made.error().Text();
  server::Arena& arena = **made;

  Duration now{0};
  base::Rand rng(5);
  auto [near, far] = transport::NewPipeWith({.delay = std::chrono::milliseconds(50),
                                             .jitter = std::chrono::milliseconds(8),
                                             .clock = [&] { return now; },
                                             .rng = &rng});
  arena.clock = [&] { return static_cast<server::Nanos>(now.count()); };
  arena.Attach(std::move(far));
  auto joined = New(std::move(near), "Pilot");
  ASSERT_TRUE(joined.ok());
  Client& c = **joined;
  c.SetClock([&] { return now; });
  c.SetInterpDelay(std::chrono::milliseconds(100));

  std::map<uint32_t, sim::Vec2> predicted;  // own position right after each input
  std::map<uint64_t, sim::Vec2> shown;      // remote ships as drawn last update
  double worstOwn = 0, worstJump = 0;
  int compared = 0;
  int settle = 0;  // updates to skip after a death or warp of the own ship
  uint32_t seq = 0;
  const int ticks = 120 * 16;
  for (int i = 0; i < ticks; i++) {
    now += std::chrono::nanoseconds(8'333'333);
    if (c.Ready()) {
      c.SendInput(script(i), kDt);
      seq++;
      if (const auto& p = ClientPeek::predShip(c)) predicted[seq] = p->Pos;
    }
    arena.Tick(kDt);
    c.Poll();
    c.Interpolate();
    c.SmoothPredicted(kDt);
    if (!c.Ready()) continue;

    // The arena's ship against what the client predicted for the last input the arena took.
    const sim::Ship* mine = arena.world.FindShip(c.MyID());
    ASSERT_NE(mine, nullptr);
    if (!mine->Alive || mine->Warped) settle = 60;
    if (settle > 0) {
      settle--;
    } else if (!arena.sessions.empty()) {
      auto it = predicted.find(arena.sessions[0].lastSeq);
      if (it != predicted.end()) {
        worstOwn = std::max(worstOwn, it->second.Sub(mine->Pos).Len());
        compared++;
      }
    }

    for (const snapshot::Ship& s : c.World().Ships) {
      if (s.ID == c.MyID()) continue;
      auto prev = shown.find(s.ID);
      if (prev != shown.end() && s.Alive && !s.Warped && !c.SnappingWarp(s.ID)) {
        // Against the fastest the ship can fly, afterburner on, in one update.
        const double cap = s.Stats.AfterburnerSpeed > 0 ? s.Stats.AfterburnerSpeed : 1.6 * s.Stats.MaxSpeed;
        worstJump = std::max(worstJump, s.Pos.Sub(prev->second).Len() / (cap * kDt));
      }
      if (s.Alive) {
        shown[s.ID] = s.Pos;
      } else {
        shown.erase(s.ID);
      }
    }
  }
  std::printf("largest own-ship prediction error %.2f px over %d ticks; largest remote step %.2f times the top speed\n",
              worstOwn, compared, worstJump);
  EXPECT_GT(compared, ticks / 2);
  EXPECT_LT(worstOwn, 4.0);
  // Snapshots arrive unevenly, so a remote ship may briefly cover a bracket faster than it flew,
  // but never leaps.
  EXPECT_LT(worstJump, 2.5);
}

// Through a host that reads no more of a client than a client sends, with a token kept from
// another host that is longer than this one takes: it is not sent, so the join still fits.
TEST(Arena, JoinsOverTCP) {
  auto arena = server::NewArena(hostConfig(3));
  ASSERT_TRUE(arena.ok());
  auto ln = transport::Listen("127.0.0.1:0", server::kClientFrames);
  ASSERT_TRUE(ln.ok()) << ln.error().Text();
  auto conn = transport::Dial((*ln)->Addr());
  ASSERT_TRUE(conn.ok());
  auto accepted = (*ln)->Accept();
  ASSERT_TRUE(accepted.ok());
  (*arena)->Attach(std::move(*accepted));
  std::string kept;  // of hex digits in no order, which compress only to half
  for (uint32_t x = 1; kept.size() < 4096;) kept.push_back("0123456789abcdef"[(x = x * 1103515245 + 12345) >> 28]);
  auto c = NewWithToken(std::move(*conn), "Remote", kept);
  ASSERT_TRUE(c.ok());
  for (int i = 0; i < 500 && !(*c)->World().Tick; i++) {
    (*arena)->Tick(kDt);
    (*c)->Poll();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  ASSERT_TRUE((*c)->Ready());
  EXPECT_NE((*c)->World().ShipByID((*c)->MyID()), nullptr);
  EXPECT_EQ((*c)->World().Ships.size(), 4u);
  EXPECT_TRUE((*c)->MapInfo().Indexed());
  EXPECT_GT((*c)->MapInfo().TileGrid.size(), 0u);
}

// Every map an arena can be built on gives a join answer its own client takes, over the pipe and
// over TCP: the built-in maps and small odd ones.
TEST(Arena, EveryMapsJoinAnswerIsAccepted) {
  auto ascii = [](std::string text) { return maps::ParseASCII(text); };
  struct Case {
    std::string name;
    base::Result<maps::Map> map;
  };
  std::vector<Case> cases;
  cases.push_back({"built-in default", maps::LoadVXMAP(maps::BuiltinDefaultVXMAP())});
  cases.push_back({"built-in ASCII default", ascii(std::string(maps::BuiltinDefaultASCII()))});
  cases.push_back({"built-in small LVL", maps::ParseLVL(maps::BuiltinSmallLVL())});
  cases.push_back({"empty ASCII", ascii("")});
  cases.push_back({"only dots", ascii("....\n....\n")});
  cases.push_back({"empty LVL", maps::ParseLVL("")});
  cases.push_back({"one tile", ascii("#")});
  cases.push_back({"one long row", ascii(std::string(20000, '#'))});
  std::string column;
  for (int i = 0; i < 20000; i++) column += "#\n";
  cases.push_back({"one long column", ascii(column)});
  cases.push_back({"only safe tiles", ascii("SSS\nSSS\n")});
  std::string walls;
  for (int i = 0; i < 60; i++) walls += std::string(60, '#') + "\n";
  cases.push_back({"only walls", ascii(walls)});
  cases.push_back({"a tile far from the origin", ascii(std::string(3000, '\n') + std::string(3000, ' ') + "#")});
  cases.push_back({"tiny tiles", ascii("tilesize: 0.001\n\n#S\n")});
  cases.push_back({"huge tiles", ascii("tilesize: 1024\n\n#S\n")});

  for (Case& k : cases) {
    SCOPED_TRACE(k.name);
    ASSERT_TRUE(k.map.ok()) << k.map.error().Text();
    server::Config cfg = hostConfig(7);
    cfg.PrebuiltMap = std::make_shared<const maps::Map>(std::move(*k.map));
    auto arena = server::NewArena(cfg);
    ASSERT_TRUE(arena.ok()) << arena.error().Text();

    auto [near, far] = transport::NewPipe();
    (*arena)->Attach(std::move(far));
    auto piped = New(std::move(near), "Local");
    ASSERT_TRUE(piped.ok());
    (*arena)->Tick(0);
    (*piped)->Poll();
    EXPECT_TRUE((*piped)->Ready()) << (*piped)->Refused();

    auto ln = transport::Listen("127.0.0.1:0");
    ASSERT_TRUE(ln.ok());
    auto conn = transport::Dial((*ln)->Addr());
    ASSERT_TRUE(conn.ok());
    auto accepted = (*ln)->Accept();
    ASSERT_TRUE(accepted.ok());
    (*arena)->Attach(std::move(*accepted));
    auto remote = New(std::move(*conn), "Remote");
    ASSERT_TRUE(remote.ok());
    for (int i = 0; i < 1000 && !(*remote)->Ready() && (*remote)->Refused().empty(); i++) {
      (*arena)->Tick(0);
      (*remote)->Poll();
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_TRUE((*remote)->Ready()) << (*remote)->Refused();
  }
}

}  // namespace
}  // namespace client
