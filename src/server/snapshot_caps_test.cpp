// A host sends nothing its clients refuse: past a snapshot's bounds it keeps every kill and the
// newest of the rest, in their order, and its clients take what it sends.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "protocol/messages_wire.h"
#include "server/testing.h"
#include "snapshot/project.h"
#include "snapshot/wire.h"

namespace server {
namespace {

using namespace testing;

// What a joined pipe client of the arena is sent at its next snapshot, decoded as every client
// decodes it: nullptr, and a failure, when it is refused.
std::shared_ptr<snapshot::World> nextSnapshotOf(Arena& a, pipeClient& c) {
  for (int i = 0; i < 10; i++) {
    a.Tick(1.0 / 60);
    while (auto raw = c.conn->TryRecv()) {
      auto m = protocol::DecodeServer(*raw);
      EXPECT_TRUE(m.ok()) << (m.ok() ? "" : m.error().Text());
      if (m.ok() && m->Kind == protocol::ServerSnapshot) return m->Snapshot;
    }
  }
  ADD_FAILURE() << "no snapshot came";
  return nullptr;
}

struct joinedArena {
  std::unique_ptr<Arena> a = build(baseConfig());
  pipeClient c{*a};
  joinedArena() {
    c.send(joinMsg("Ace"));
    a->Tick(1.0 / 60);
    (void)c.recv();
  }
};

TEST(SnapshotCaps, PastTheEventBoundEveryKillAndTheNewestOfTheRestGoInOrder) {
  // Levels number the events; every seventh is a kill.
  auto events = [](size_t n) {
    std::vector<sim::Event> out(n);
    for (size_t i = 0; i < n; i++) {
      out[i].Type = i % 7 == 3 ? sim::EventKill : sim::EventHit;
      out[i].Level = static_cast<int64_t>(i);
    }
    return out;
  };
  struct Case {
    const char* what;
    size_t events;
    size_t kills;  // of them
  };
  const size_t n = snapshot::kMaxEvents;
  const Case cases[] = {{"at the bound", n, n / 7 + 1}, {"one past", n + 1, (n + 1 - 4) / 7 + 1},
                        {"three times the bound", 3 * n, (3 * n - 4) / 7 + 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    joinedArena j;
    j.a->world.Events = events(c.events);
    auto got = nextSnapshotOf(*j.a, j.c);
    ASSERT_NE(got, nullptr);
    ASSERT_EQ(got->Events.size(), std::min(c.events, n));
    size_t kills = 0;
    for (size_t i = 0; i < got->Events.size(); i++) {
      if (i > 0) {
        EXPECT_LT(got->Events[i - 1].Level, got->Events[i].Level) << "out of order at " << i;
      }
      kills += got->Events[i].Type == sim::EventKill;
    }
    EXPECT_EQ(kills, c.kills);
    // The rest kept are the newest: the last event made is the last sent.
    EXPECT_EQ(got->Events.back().Level, static_cast<int64_t>(c.events - 1));
  }

  // Kills alone past the bound: the newest of them.
  joinedArena j;
  j.a->world.Events.resize(n + 10, sim::Event{.Type = sim::EventKill});
  for (size_t i = 0; i < j.a->world.Events.size(); i++) j.a->world.Events[i].Level = static_cast<int64_t>(i);
  auto got = nextSnapshotOf(*j.a, j.c);
  ASSERT_NE(got, nullptr);
  ASSERT_EQ(got->Events.size(), n);
  EXPECT_EQ(got->Events.front().Level, 10);
}

// Each other bounded field one past its bound: the newest projectiles, texts cut to theirs.
TEST(SnapshotCaps, ProjectilesAndShipTextsOnePastTheirBoundAreCutToIt) {
  joinedArena j;
  sim::World& w = j.a->world;
  w.Bullets.resize(snapshot::kMaxBullets + 1);
  for (size_t i = 0; i < w.Bullets.size(); i++) {
    w.Bullets[i].ID = i + 1;
    w.Bullets[i].Life = 100;
    w.Bullets[i].Pos = {200, 200};
  }
  ASSERT_FALSE(w.Ships.empty());
  const std::string longText(snapshot::kMaxText + 1, 'x');
  sim::Ship& ship = *w.Ships.front();
  ship.Name = ship.HullType = ship.Persona.Name = longText;
  auto got = nextSnapshotOf(*j.a, j.c);
  ASSERT_NE(got, nullptr);
  ASSERT_FALSE(got->Bullets.empty());
  EXPECT_LE(got->Bullets.size(), snapshot::kMaxBullets);
  EXPECT_EQ(got->Bullets.back().ID, w.Bullets.back().ID);
  got->Reindex();
  const snapshot::Ship* s = got->ShipByID(ship.ID);
  ASSERT_NE(s, nullptr);
  for (const std::string* text : {&s->Name, &s->HullType, &s->PersonaName}) {
    EXPECT_EQ(*text, longText.substr(0, snapshot::kMaxText));
  }
}

// A mode of many teams (a team-deathmatch status names every team's score) one past each bound:
// its snapshot is taken, with the first teams and ships.
TEST(SnapshotCaps, AModeOnePastItsBoundsIsCutToThem) {
  const size_t n = snapshot::kMaxEntries;
  auto w = std::make_shared<snapshot::World>();
  snapshot::ModeState& m = w->Mode;
  m.Name = m.Status = m.Winner = std::string(snapshot::kMaxText + 1, 'F');
  for (size_t i = 0; i <= n; i++) {
    m.Standings.push_back({.Freq = static_cast<int64_t>(i), .Value = 1});
    m.ShipLives[i + 1] = 3;
  }
  snapshot::FitMode(m);
  auto wire = protocol::EncodeServerFor({.Kind = protocol::ServerSnapshot, .Snapshot = w}, true);
  ASSERT_TRUE(wire.ok());
  auto back = protocol::DecodeServer(*wire);
  ASSERT_TRUE(back.ok()) << back.error().Text();
  const snapshot::ModeState& got = back->Snapshot->Mode;
  EXPECT_EQ(got.Status.size(), snapshot::kMaxText);
  EXPECT_EQ(got.Winner.size(), snapshot::kMaxText);
  ASSERT_EQ(got.Standings.size(), n);
  EXPECT_EQ(got.Standings.back().Freq, static_cast<int64_t>(n - 1));
  ASSERT_EQ(got.ShipLives.size(), n);
  EXPECT_EQ(got.ShipLives.rbegin()->first, n);
}

// The arena flies no more ships than a snapshot carries, whatever its player limit.
static_assert(kMaxPilots + loadout::Manager::kMaxBots <= static_cast<int64_t>(snapshot::kMaxShips));

// Without a player limit the arena still lets no more than kMaxPilots join: the last pilot of
// the cap flies, the next is told the arena is full.
TEST(SnapshotCaps, NoPilotPastTheCapJoinsAnArenaWithoutAPlayerLimit) {
  auto a = build(baseConfig());  // MaxPlayers 0: no limit
  ASSERT_TRUE(a);
  // Pilots joined before, faked: only their count is read at a join.
  for (int64_t i = 0; i + 1 < kMaxPilots; i++) {
    session s;
    s.conn = std::make_unique<fakeConn>(std::make_shared<fakeWire>());
    s.joined = s.wire = true;
    a->sessions.push_back(std::move(s));
  }
  auto last = attachFake(*a), over = attachFake(*a);
  last->in.push_back(joinMsg("last"));
  a->Tick(0);
  over->in.push_back(joinMsg("over"));
  a->Tick(0);
  EXPECT_EQ(a->joinedCount(), kMaxPilots);
  auto lastGot = decodeAll(last->out), overGot = decodeAll(over->out);
  ASSERT_FALSE(lastGot.empty());
  EXPECT_EQ(lastGot[0].Kind, protocol::ServerJoinAck);
  ASSERT_EQ(overGot.size(), 1u);
  EXPECT_EQ(overGot[0].Kind, protocol::ServerReject);
  EXPECT_EQ(overGot[0].Reject->Reason, "server full");
}

}  // namespace
}  // namespace server
