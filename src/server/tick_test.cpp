#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

#include "base/format.h"
#include "server/single.h"
#include "server/testing.h"
#include "transport/slowest_link.h"

namespace server {
namespace {

using namespace testing;

constexpr double kDt = 1.0 / 120;
constexpr Nanos kSecond = 1'000'000'000;

// An arena whose clock the test moves.
struct clocked {
  std::unique_ptr<Arena> a;
  Nanos now = 0;
  explicit clocked(Config c = baseConfig()) : a(build(c)) {
    a->clock = [this] { return now; };
  }
};

TEST(Pump, FixedStepsAtMostFivePerCall) {
  auto a = build(baseConfig());
  ASSERT_TRUE(a);
  sim::Ship& dead = *a->world.Ships[0];
  dead.Alive = false;
  dead.RespawnTimer = 100;  // counts down by one step each step
  a->Pump(0.05);
  EXPECT_EQ(a->acc, 0);
  EXPECT_NEAR(dead.RespawnTimer, 100 - 5 * kDt, 1e-9);
  a->Pump(0.03);
  EXPECT_NEAR(a->acc, 0.005, 1e-12);
  EXPECT_NEAR(dead.RespawnTimer, 100 - 8 * kDt, 1e-9);
  a->Pump(0);
  EXPECT_NEAR(dead.RespawnTimer, 100 - 8 * kDt, 1e-9);
}

TEST(Snapshots, PacedByTheInterval) {
  Config c = baseConfig();
  c.SnapshotHz = 60;
  auto a = build(c);
  ASSERT_TRUE(a);
  std::vector<bool> due;
  for (int i = 0; i < 6; i++) due.push_back(a->dueSnapshot(kDt));
  EXPECT_EQ(due, (std::vector<bool>{false, true, false, true, false, true}));
  EXPECT_TRUE(a->dueSnapshot(0));  // a tick with dt 0 always sends one
  auto single = build(baseConfig());
  EXPECT_TRUE(single->dueSnapshot(kDt));
}

TEST(StartSingle, JoinsThePlayerShip) {
  singleConfig s;
  s.shipsPath = "/nonexistent/ships.toml";
  s.playerShip = "warbird";
  s.botShips = {"javelin", "javelin", "javelin"};
  auto g = startSingle(s, false);
  ASSERT_TRUE(g.ok()) << g.error().Text();
  EXPECT_EQ(g->ack.ShipID, 1u);
  EXPECT_TRUE(g->ack.Admin);
  EXPECT_FALSE(g->ack.Hosted);
  EXPECT_EQ(g->ack.Token, "");
  EXPECT_GT(g->ack.Map.Width, 0);
  EXPECT_FALSE(g->ack.Map.TileGrid.empty());
  EXPECT_EQ(g->ack.Loadouts.size(), 8u);
  EXPECT_EQ(g->ack.Rules.Economy.ModePrize, 500);
  EXPECT_EQ(g->ack.State.Ships.size(), 4u);
  EXPECT_TRUE(g->arena->playerTaken);
  EXPECT_EQ(g->arena->Player()->Pilot, "You");
  EXPECT_TRUE(g->arena->cfg.AllowTestGrant);

  s.playerShip = "nope";
  auto bad = startSingle(s, false);
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error().Text(), "ship \"nope\" not found in config");
}

TEST(Sessions, JoinOrderCallsignsAndFreqs) {
  auto a = build(baseConfig());
  ASSERT_TRUE(a);
  pipeClient first(*a), second(*a), idle(*a);
  first.send(joinMsg("Vega"));
  second.send(joinMsg("Vega"));
  a->Tick(0);
  auto m1 = first.recv();
  // Within one tick: join acknowledgement, pilot state, then the snapshot.
  EXPECT_EQ(kinds(m1), (std::vector<uint8_t>{protocol::ServerJoinAck, protocol::ServerState,
                                             protocol::ServerSnapshot}));
  EXPECT_EQ(m1[0].JoinAck->ShipID, 1u);
  EXPECT_TRUE(idle.recv().empty());  // not joined: nothing at all
  auto m2 = second.recv();
  ASSERT_FALSE(m2.empty());
  sim::Ship* joiner = a->world.FindShip(m2[0].JoinAck->ShipID);
  ASSERT_TRUE(joiner);
  EXPECT_EQ(a->Player()->Pilot, "Vega2");  // the bot keeps its name
  EXPECT_EQ(joiner->Pilot, "Vega3");
  EXPECT_EQ(joiner->Freq, 4);  // the lowest freq no ship uses (0 player, 1-3 bots)
  EXPECT_EQ(m2.back().Snapshot->Ships.size(), 5u);
}

TEST(Sessions, InputsAcceptedInUnsignedOrder) {
  auto a = build(baseConfig());
  pipeClient c(*a);
  c.send(joinMsg("p"));
  c.send(inputMsg(1, {.Thrust = true}));
  a->Tick(0);
  EXPECT_TRUE(a->Player()->Control.Thrust);
  EXPECT_EQ(c.recv().back().Snapshot->AckSeq, 1u);
  c.send(inputMsg(1, {.Left = true}));  // equal: applied
  a->Tick(0);
  EXPECT_TRUE(a->Player()->Control.Left);
  c.send(inputMsg(0, {.Right = true}));  // older: dropped
  a->Tick(0);
  EXPECT_FALSE(a->Player()->Control.Right);
  c.send(inputMsg(4000000000u, {.Fire = true}));  // above 2^31: still newer
  a->Tick(0);
  EXPECT_TRUE(a->Player()->Control.Fire);
  auto ms = c.recv();
  EXPECT_EQ(ms.back().Snapshot->AckSeq, 4000000000u);
}

TEST(Sessions, PlayerLimitRejectsAndClosesAtNextTick) {
  Config cfg = baseConfig();
  cfg.MaxPlayers = 2;
  clocked k(cfg);
  Arena& a = *k.a;
  pipeClient host(a);
  auto r = attachFake(a);
  auto t = attachFake(a);
  host.send(joinMsg("host"));
  r->in.push_back(joinMsg("r"));
  t->in.push_back(joinMsg("t"));
  a.Tick(0);
  auto got = decodeAll(t->out);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].Kind, protocol::ServerReject);
  EXPECT_EQ(got[0].Reject->Reason, "server full");
  EXPECT_FALSE(closedBy(a, *t));
  a.Tick(0);
  EXPECT_EQ(a.sessions.size(), 2u);
  // The refused connection stays open a little, so that the refusal can leave first.
  EXPECT_FALSE(closedBy(a, *t));
  k.now += kRefusedLinger - 1;
  a.Tick(0);
  EXPECT_FALSE(closedBy(a, *t));
  k.now += 1;
  a.Tick(0);
  EXPECT_TRUE(closedBy(a, *t));
  EXPECT_TRUE(a.closing.empty());
  // A peer that hangs up on its refusal is let go at once.
  auto u = attachFake(a);
  u->in.push_back(joinMsg("u"));
  a.Tick(0);
  a.Tick(0);
  EXPECT_EQ(a.closing.size(), 1u);
  u->closed = true;
  a.Tick(0);
  EXPECT_TRUE(a.closing.empty());

  // One leaves; a new joiner now fits.
  const size_t ships = a.world.Ships.size();
  r->closed = true;
  a.Tick(0);
  EXPECT_EQ(a.world.Ships.size(), ships - 1);  // its ship left with it
  auto g = attachFake(a);
  g->in.push_back(joinMsg("g"));
  a.Tick(0);
  EXPECT_EQ(decodeAll(g->out)[0].Kind, protocol::ServerJoinAck);
}

TEST(Sessions, IdleAndSilentPeersAreClosed) {
  Config cfg = baseConfig();
  cfg.IdleTimeout = 45;
  clocked k(cfg);
  Arena& a = *k.a;
  pipeClient local(a);
  auto j = attachFake(a);
  j->taken = true;  // its system has its join answer at once
  auto s = attachFake(a);
  local.send(joinMsg("me"));
  j->in.push_back(joinMsg("j"));
  a.Tick(0);
  k.now = 5 * kSecond + 1;  // past the join deadline of a TCP session
  a.Tick(0);
  EXPECT_TRUE(closedBy(a, *s));
  EXPECT_FALSE(closedBy(a, *j));
  k.now = 45 * kSecond;  // exactly 45 s of silence is not yet more than 45
  a.Tick(0);
  EXPECT_FALSE(closedBy(a, *j));
  k.now = 45 * kSecond + 1;
  a.Tick(0);
  EXPECT_TRUE(closedBy(a, *j));
  ASSERT_EQ(a.sessions.size(), 1u);  // the in-process session never times out
  EXPECT_FALSE(a.sessions[0].wire);

  // A joiner whose system takes its join answer for a minute (the largest map over the slowest
  // link) says nothing meanwhile: its 45 s start once it has all of the answer.
  auto slow = attachFake(a);
  slow->taken = false;
  slow->in.push_back(joinMsg("slow"));
  a.Tick(0);
  ASSERT_EQ(decodeAll(slow->out)[0].Kind, protocol::ServerJoinAck);
  const Nanos sent = k.now;
  for (k.now = sent; k.now < sent + 60 * kSecond; k.now += kSecond) {
    a.Tick(0);
    slow->takenIn.Bytes += transport::kSlowestLink;
  }
  EXPECT_FALSE(closedBy(a, *slow));
  const Nanos answering = k.now - kSecond;  // the last tick that found it taking the answer
  slow->taken = true;
  k.now = answering + 45 * kSecond;
  a.Tick(0);
  EXPECT_FALSE(closedBy(a, *slow));
  k.now = answering + 45 * kSecond + 1;
  a.Tick(0);
  EXPECT_TRUE(closedBy(a, *slow));
}

// Past the cap the connections silent longest are told "server busy" to make room, never one
// read in fewer than two passes; refusals waiting to leave take no place, and past their own
// bound connections are closed without one.
TEST(Sessions, IdleConnectionsMakeRoomForNewerOnes) {
  clocked c;
  Arena& a = *c.a;
  auto isBusy = [](fakeWire& w) {
    auto got = decodeAll(w.out);
    return got.size() == 1 && got[0].Kind == protocol::ServerReject && got[0].Reject->Reason == "server busy";
  };
  std::vector<std::shared_ptr<fakeWire>> ws;
  auto arrive = [&](size_t n) {
    for (size_t i = 0; i < n; i++) ws.push_back(attachFake(a));
    a.Tick(0);
  };
  // As many as may wait: nobody is turned away.
  for (size_t i = 0; i < kMaxUnjoined / kAdoptPerTick; i++) arrive(kAdoptPerTick);
  a.Tick(0);
  for (auto& w : ws) ASSERT_TRUE(w->out.empty() && !closedBy(a, *w));
  // Each tick's newcomers push out as many of the oldest, past the refusals' bound without a word.
  const size_t pushed = kMaxLingering + kAdoptPerTick;
  for (size_t i = 0; i < pushed / kAdoptPerTick; i++) arrive(kAdoptPerTick);
  a.Tick(0);
  for (size_t i = 0; i < pushed; i++) {
    EXPECT_EQ(isBusy(*ws[i]), i < kMaxLingering) << i;
    EXPECT_EQ(closedBy(a, *ws[i]), i >= kMaxLingering) << i;
  }
  for (size_t i = pushed; i < ws.size(); i++) EXPECT_TRUE(ws[i]->out.empty() && !closedBy(a, *ws[i])) << i;
  EXPECT_EQ(a.closing.size(), kMaxLingering);
  // A newcomer whose join comes only at its second pass is taken; the oldest silent one made
  // room for it, without a word while the refusals waiting to leave are at their bound.
  arrive(1);
  ws.back()->in.push_back(joinMsg("late"));
  a.Tick(0);
  EXPECT_EQ(decodeAll(ws.back()->out)[0].Kind, protocol::ServerJoinAck);
  EXPECT_TRUE(closedBy(a, *ws[pushed]) && ws[pushed]->out.empty());
  EXPECT_TRUE(!closedBy(a, *ws[pushed + 1]) && ws[pushed + 1]->out.empty());
  c.now += kRefusedLinger;
  a.Tick(0);
  EXPECT_TRUE(closedBy(a, *ws.front()));
  EXPECT_TRUE(a.closing.empty());
}

// A flood from one session is taken a bounded share per tick, by count and by bytes; the rest
// waits for later ticks, in order, and other sessions are served meanwhile. Of the inputs of one
// pass the newest decides; commands among them are all taken, in order.
TEST(Sessions, OnePassTakesABoundedShareOfASession) {
  auto a = build(baseConfig());
  pipeClient host(*a);
  host.send(joinMsg("host"));
  auto f = attachFake(*a);
  f->in.push_back(joinMsg("p"));
  a->Tick(0);
  ASSERT_TRUE(a->sessions[1].joined);
  for (uint32_t i = 1; i <= 3 * kWirePassMessages; i++) f->in.push_back(inputMsg(i, {}));
  host.send(inputMsg(7, {.Fire = true}));
  a->Tick(0);
  EXPECT_EQ(f->in.size(), 2 * kWirePassMessages);
  EXPECT_EQ(a->sessions[1].lastSeq, kWirePassMessages);
  EXPECT_TRUE(a->Player()->Control.Fire);
  a->Tick(0);
  EXPECT_EQ(a->sessions[1].lastSeq, 2 * kWirePassMessages);

  f->in.clear();
  (void)decodeAll(f->out);
  f->in.push_back(inputMsg(100, {.Thrust = true}));
  f->in.push_back(cmdMsg({.Kind = 14, .Benched = true}));
  f->in.push_back(inputMsg(101, {.Fire = true}));
  f->in.push_back(cmdMsg({.Kind = 14, .Benched = false}));
  a->Tick(0);
  EXPECT_EQ(a->sessions[1].lastSeq, 101u);
  sim::Ship* ship = a->shipOf(a->sessions[1]);
  ASSERT_TRUE(ship);
  EXPECT_TRUE(ship->Control.Fire);
  EXPECT_FALSE(ship->Benched);
  size_t results = 0;
  for (const auto& m : decodeAll(f->out)) results += m.Kind == protocol::ServerResult ? 1 : 0;
  EXPECT_EQ(results, 2u);

  f->in.clear();
  // Large messages (refused unread, but each counts whole): the pass stops once past the bytes.
  for (int i = 0; i < 8; i++) f->in.push_back(std::vector<uint8_t>(kPassBytes / 2, 0));
  a->Tick(0);
  EXPECT_EQ(f->in.size(), 6u);
  EXPECT_FALSE(closedBy(*a, *f));
}

// However many TCP sessions flood, one tick takes at most kTickMessages of what they sent: each
// takes a share while all fit, and past that they take turns, the ones left unread going first
// in the next tick. The host's own session is read all the same.
TEST(Sessions, FloodingSessionsShareOneBudgetPerTick) {
  // 30 take an equal share each; past kTickMessages, one each, kTickMessages of them a tick.
  const struct {
    size_t n, perTick;
  } rows[] = {{30, 30 * std::min(kWirePassMessages, kTickMessages / 30)},
              {kTickMessages + kTickMessages / 2, kTickMessages}};
  for (const auto& [n, perTick] : rows) {
    auto a = build(baseConfig());
    pipeClient host(*a);
    host.send(joinMsg("host"));
    std::vector<std::shared_ptr<fakeWire>> ws = attachJoiners(*a, n, "p");
    while (a->sessions.size() < n + 1 || !a->sessions.back().joined) a->Tick(0);
    for (auto& w : ws) {
      for (uint32_t q = 1; q <= 10; q++) w->in.push_back(inputMsg(q, {}));
    }
    uint32_t seq = 1;
    for (size_t tick = 1; tick <= 2; tick++) {
      host.send(inputMsg(seq++, {.Fire = tick == 1}));
      a->Tick(0);
      EXPECT_EQ(a->Player()->Control.Fire, tick == 1) << n;
      size_t left = 0;
      for (auto& w : ws) left += w->in.size();
      EXPECT_EQ(10 * n - left, tick * perTick) << n << " at tick " << tick;
    }
    // Within two ticks every session was read.
    for (size_t i = 1; i <= n; i++) EXPECT_GE(a->sessions[i].lastSeq, 1u) << n << " session " << i;
  }
}

// A rain of connections is adopted a few a tick, in the order they came; past the bound of
// those waiting, one whose peer has gone makes room first, else the oldest.
TEST(Sessions, ConnectionsAreAdoptedAFewATickInOrder) {
  auto a = build(baseConfig());
  std::vector<std::shared_ptr<fakeWire>> ws;
  auto arrive = [&] {
    ws.push_back(attachFake(*a));
    ws.back()->in.push_back(joinMsg("c" + std::to_string(ws.size() - 1)));
  };
  for (size_t i = 0; i < kMaxPending; i++) arrive();
  ws[5]->closed = true;  // its peer hung up while it waited
  arrive();              // past the bound: the one gone makes room
  arrive();              // and then the oldest
  for (size_t i = 0; i < ws.size(); i++) EXPECT_EQ(closedBy(*a, *ws[i]), i == 0 || i == 5) << i;
  std::vector<std::string> want;
  for (size_t i = 1; want.size() < 2 * kAdoptPerTick; i++) {
    if (i != 5) want.push_back("c" + std::to_string(i));
  }
  for (size_t tick = 1; tick <= 2; tick++) {
    a->Tick(0);
    ASSERT_EQ(a->sessions.size(), tick * kAdoptPerTick);
    for (size_t k = 0; k < a->sessions.size(); k++) {
      sim::Ship* ship = a->shipOf(a->sessions[k]);
      ASSERT_TRUE(ship) << k;
      EXPECT_EQ(ship->Pilot, want[k]) << k;
    }
  }
}

// A command's sender gets its pilot state in the tick of the command's result, right after it,
// while the others keep taking turns for theirs.
TEST(Sessions, ACommandsResultAndItsStateGoTogether) {
  auto a = build(baseConfig());
  const size_t n = 3 * kStatesPerTick + 1;
  std::vector<std::shared_ptr<fakeWire>> ws = attachJoiners(*a, n, "p");
  for (size_t t = 0; t < n / kAcksPerTick + 2; t++) a->Tick(0);
  for (auto& w : ws) w->out.clear();
  for (int tick = 0; tick < 8; tick++) {
    a->stateDirty = true;  // every session is owed one
    ws[n / 2]->in.push_back(cmdMsg({.Kind = 14, .Benched = tick % 2 == 0}));
    a->Tick(0);
    size_t states = 0;
    for (size_t i = 0; i < n; i++) {
      const auto got = kinds(decodeAll(ws[i]->out));
      states += std::count(got.begin(), got.end(), protocol::ServerState);
      if (i != n / 2) continue;
      const auto result = std::find(got.begin(), got.end(), protocol::ServerResult);
      ASSERT_NE(result, got.end()) << tick;
      EXPECT_NE(std::find(result, got.end(), protocol::ServerState), got.end()) << tick;
    }
    EXPECT_EQ(states, kStatesPerTick) << tick;
  }
}

// A left session's connection is closed and destroyed off the tick: closing a TCP connection
// takes system calls and locks, and its destructor waits for its threads.
TEST(Sessions, LeftConnectionsAreDestroyedOffTheTick) {
  struct watched : fakeConn {
    std::shared_ptr<std::atomic<std::thread::id>> where;
    watched(std::shared_ptr<fakeWire> w, std::shared_ptr<std::atomic<std::thread::id>> at)
        : fakeConn(std::move(w)), where(std::move(at)) {}
    ~watched() override { *where = std::this_thread::get_id(); }
  };
  auto a = build(baseConfig());
  auto w = std::make_shared<fakeWire>();
  auto where = std::make_shared<std::atomic<std::thread::id>>();
  a->Attach(std::make_unique<watched>(w, where));
  w->in.push_back(joinMsg("p"));
  a->Tick(0);
  ASSERT_EQ(a->sessions.size(), 1u);
  a->sessions[0].closePending = true;
  a->Tick(0);
  EXPECT_TRUE(closedBy(*a, *w));
  EXPECT_NE(w->closedOn.load(), std::this_thread::get_id());  // closing takes the tick nothing
  EXPECT_TRUE(a->sessions.empty());
  for (int i = 0; i < 10000 && *where == std::thread::id(); i++) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_NE(*where, std::thread::id());
  EXPECT_NE(*where, std::this_thread::get_id());
}

// A TCP client that stops reading is closed once what it is sent has waited too long unacknowledged;
// one that pauses as an honest player may (a few seconds, behind a small send buffer) stays.
TEST(Sessions, AClientThatStopsReadingIsClosed) {
  const Nanos limit = kStalledSendLimit;
  const struct {
    Nanos behind;
    bool closed;
  } rows[] = {{0, false}, {4 * kSecond, false}, {5 * kSecond, false}, {limit - 1, false},
              {limit, true}, {30 * kSecond, true}};
  for (const auto& row : rows) {
    clocked c;
    auto f = attachFake(*c.a);
    f->in.push_back(joinMsg("p"));
    c.a->Tick(0);
    ASSERT_TRUE(c.a->sessions[0].joined);
    f->behind = std::chrono::nanoseconds(row.behind);
    f->in.push_back(inputMsg(1, {}));  // never idle
    c.a->Tick(0);
    c.a->Tick(0);  // the reap after the mark
    EXPECT_EQ(closedBy(*c.a, *f), row.closed) << row.behind;
  }
}

// A crowd of TCP joiners is answered a few a tick, each acknowledgement first of all it is sent,
// and every one of them the same map.
TEST(Sessions, JoinAcknowledgementsArePacedAndShareTheMap) {
  auto a = build(baseConfig());
  std::vector<std::shared_ptr<fakeWire>> ws = attachJoiners(*a, 2 * kAcksPerTick + 1, "p");
  a->Tick(0);
  std::vector<std::vector<protocol::ServerMsg>> got(ws.size());
  for (int tick = 0; tick < 3; tick++) {
    size_t acked = 0;
    for (size_t i = 0; i < ws.size(); i++) {
      auto ms = decodeAll(ws[i]->out);
      if (!ms.empty() && got[i].empty()) acked++;
      got[i].insert(got[i].end(), ms.begin(), ms.end());
    }
    EXPECT_EQ(acked, tick < 2 ? kAcksPerTick : 1u) << tick;
    a->Tick(0);
  }
  for (size_t i = 0; i < ws.size(); i++) {
    ASSERT_FALSE(got[i].empty());
    ASSERT_EQ(got[i][0].Kind, protocol::ServerJoinAck);
    EXPECT_EQ(got[i][0].JoinAck->ShipID, a->sessions[i].shipID);
    EXPECT_EQ(got[i][0].JoinAck->Map.TileGrid, got[0][0].JoinAck->Map.TileGrid);
    EXPECT_EQ(got[i][0].JoinAck->Map.Obstacles.size(), got[0][0].JoinAck->Map.Obstacles.size());
  }
}

// When the standings change every tick, each TCP session still gets its pilot state within a
// bounded number of ticks, only a few of them a tick, and every state sent is the newest; the
// in-process session gets its own at once.
TEST(Sessions, PilotStatesArePacedTakeTurnsAndAreNewest) {
  auto a = build(baseConfig());
  pipeClient local(*a);
  local.send(joinMsg("host"));
  const size_t n = 3 * kStatesPerTick + 1;
  std::vector<std::shared_ptr<fakeWire>> ws = attachJoiners(*a, n, "p");
  for (size_t t = 0; t < n / kAcksPerTick + 2; t++) a->Tick(0);
  (void)local.recv();
  for (auto& w : ws) w->out.clear();
  ASSERT_EQ(a->sessions.size(), n + 1);
  const size_t bound = (n + kStatesPerTick - 1) / kStatesPerTick;
  std::vector<size_t> last(n, 0);
  for (size_t tick = 1; tick <= 3 * bound; tick++) {
    for (session& s : a->sessions) a->lm.pilotOf(*a->shipOf(s))->money = int64_t(1000 + tick);
    a->stateDirty = true;
    a->Tick(0);
    auto expected = [&](size_t i) { return a->lm.WireStateFor(a->shipOf(a->sessions[i])); };
    size_t sent = 0;
    for (size_t i = 0; i < n; i++) {
      for (const auto& m : decodeAll(ws[i]->out)) {
        if (m.Kind != protocol::ServerState) continue;
        sent++;
        last[i] = tick;
        EXPECT_EQ(*m.State, expected(i + 1)) << i << " at " << tick;
      }
      EXPECT_LE(tick - last[i], bound - 1) << i << " waited at " << tick;
    }
    EXPECT_EQ(sent, kStatesPerTick) << tick;
    size_t localStates = 0;
    for (const auto& m : local.recv()) {
      if (m.Kind != protocol::ServerState) continue;
      localStates++;
      EXPECT_EQ(*m.State, expected(0)) << tick;
    }
    EXPECT_EQ(localStates, 1u) << tick;
  }
}

TEST(Sessions, UndecodableMessages) {
  auto a = build(baseConfig());
  auto f = attachFake(*a);
  pipeClient c(*a);
  c.send(joinMsg("c"));
  f->in.push_back({2, 0, 0xff});
  a->Tick(0);
  c.send(std::vector<uint8_t>{9});  // a joined session ignores it
  c.send(inputMsg(3, {.Bomb = true}));
  a->Tick(0);
  EXPECT_TRUE(closedBy(*a, *f));
  EXPECT_TRUE(a->Player()->Control.Bomb);
}

TEST(Sessions, FailedReliableSendClosesTheSession) {
  auto a = build(baseConfig());
  pipeClient host(*a);
  host.send(joinMsg("host"));
  auto p = attachFake(*a);
  p->in.push_back(joinMsg("p"));
  p->failReliable = true;
  a->Tick(0);
  a->Tick(0);
  EXPECT_TRUE(closedBy(*a, *p));
  EXPECT_EQ(a->sessions.size(), 1u);
}

TEST(Sessions, StalledPipeDropsSnapshotsNeverThePlayer) {
  auto a = build(baseConfig());
  pipeClient me(*a);
  me.send(joinMsg("me"));
  a->Tick(0);
  me.recv();
  // The client polls nothing for a while: its pipe fills up with snapshots.
  for (int i = 0; i < 300; i++) a->Tick(kDt);
  a->stateDirty = true;  // a reliable pilot state is owed and finds no room
  a->Tick(kDt);
  a->Tick(kDt);
  ASSERT_EQ(a->sessions.size(), 1u);
  ASSERT_NE(a->Player(), nullptr);
  EXPECT_EQ(a->lm.player, a->Player());  // the manager keeps its player, so the save still works
  // Once the pipe drains, the held message comes first, before any newer snapshot.
  EXPECT_EQ(me.recv().size(), 256u);
  a->Tick(kDt);
  const auto got = kinds(me.recv());
  ASSERT_GE(got.size(), 2u);
  EXPECT_EQ(got.front(), protocol::ServerState);
  EXPECT_EQ(got.back(), protocol::ServerSnapshot);
}

TEST(Sessions, WireSessionsGetCompressedMessages) {
  auto a = build(baseConfig());
  auto p = attachFake(*a);
  pipeClient local(*a);
  local.send(joinMsg("l"));
  p->in.push_back(joinMsg("p"));
  a->Tick(0);
  ASSERT_FALSE(p->out.empty());
  for (const auto& m : p->out) EXPECT_EQ(m[1], 1) << "flag of a TCP message";
  std::vector<std::vector<uint8_t>> raw;
  while (auto m = local.conn->TryRecv()) raw.push_back(*m);
  ASSERT_FALSE(raw.empty());
  for (const auto& m : raw) EXPECT_EQ(m[1], 0) << "flag of an in-process message";
}

TEST(Commands, RateLimitGatesAndSpectating) {
  auto a = build(baseConfig());
  pipeClient c(*a);
  c.send(joinMsg("me"));
  a->Tick(0);
  c.recv();
  for (int i = 0; i < 21; i++) c.send(cmdMsg({.Kind = 14, .Benched = i % 2 == 1}));
  a->Tick(0);
  std::vector<protocol::CmdResult> results;
  for (auto& m : c.recv()) {
    if (m.Kind == protocol::ServerResult) results.push_back(*m.Result);
  }
  ASSERT_EQ(results.size(), 21u);
  EXPECT_TRUE(results[19].OK);
  EXPECT_FALSE(results[20].OK);
  EXPECT_EQ(results[20].Msg, "slow down");
  sim::Ship& me = *a->Player();
  EXPECT_TRUE(me.Benched);  // the 20th benched it; the 21st was refused
  EXPECT_FALSE(me.Alive);
  EXPECT_EQ(me.Freq, -1);
}

TEST(Commands, UnbenchFollowsTheRejoinRule) {
  auto a = build(baseConfig());
  pipeClient c(*a);
  c.send(joinMsg("me"));
  c.send(cmdMsg({.Kind = 14, .Benched = true}));
  a->Tick(0);
  // Freqs now: bots 1, 2, 3 alone on theirs, nobody on 0: the lowest free freq.
  c.send(cmdMsg({.Kind = 14, .Benched = false}));
  a->Tick(0);
  sim::Ship& me = *a->Player();
  EXPECT_FALSE(me.Benched);
  EXPECT_TRUE(me.Alive);
  EXPECT_EQ(me.Freq, 0);
  // Freq 5 holds two ships, freq 3 one: the least crowded freq in use wins.
  a->world.Ships[1]->Freq = 5;
  a->world.Ships[2]->Freq = 5;
  EXPECT_EQ(a->rejoinFreq(me), a->world.Ships[3]->Freq);

  // An eliminated ship may bench but not come back.
  c.send(cmdMsg({.Kind = 17, .Mode = "elim", .ModeTarget = 1}));
  a->Tick(kDt);
  me.Alive = false;
  a->mode->OnKill(nullptr, &me);
  c.send(cmdMsg({.Kind = 14, .Benched = false}));
  c.send(cmdMsg({.Kind = 23}));
  c.send(cmdMsg({.Kind = 24}));
  a->Tick(0);
  std::vector<protocol::CmdResult> results;
  for (auto& m : c.recv()) {
    if (m.Kind == protocol::ServerResult) results.push_back(*m.Result);
  }
  ASSERT_GE(results.size(), 3u);
  auto last3 = std::vector<protocol::CmdResult>(results.end() - 3, results.end());
  EXPECT_EQ(last3[0].Msg, "eliminated, wait for the next game");
  EXPECT_EQ(last3[2].Msg, "unknown command");
}

TEST(Chat, RateLimitTeamLinesAndCleaning) {
  auto a = build(baseConfig());
  pipeClient me(*a), mate(*a), other(*a);
  me.send(joinMsg("me"));
  mate.send(joinMsg("mate"));
  other.send(joinMsg("other"));
  a->Tick(0);
  sim::Ship* mateShip = a->world.FindShip(a->sessions[1].shipID);
  sim::Ship* otherShip = a->world.FindShip(a->sessions[2].shipID);
  mateShip->Freq = 0;
  otherShip->Freq = 6;
  for (auto* c : {&me, &mate, &other}) c->recv();

  me.send(cmdMsg({.Kind = 18, .Text = " \t "}));  // empty after cleaning: dropped, no token used
  me.send(cmdMsg({.Kind = 18, .Text = "team", .Team = true}));
  for (int i = 0; i < 4; i++) me.send(cmdMsg({.Kind = 18, .Text = std::string(200, 'a' + i)}));
  a->Tick(0);
  auto lines = [](std::vector<protocol::ServerMsg> ms) {
    std::vector<protocol::ChatLine> out;
    for (auto& m : ms) {
      EXPECT_NE(m.Kind, protocol::ServerResult);  // chat has no result
      if (m.Kind == protocol::ServerChat) out.push_back(*m.Chat);
    }
    return out;
  };
  auto mine = lines(me.recv());
  auto mates = lines(mate.recv());
  auto others = lines(other.recv());
  ASSERT_EQ(mine.size(), 4u);  // the team line and three of four: the bucket holds four
  EXPECT_EQ(mine[0].Text, "team");
  EXPECT_TRUE(mine[0].Team);
  EXPECT_EQ(mine[0].From, "me");
  EXPECT_EQ(mine[1].Text, std::string(120, 'a'));
  EXPECT_EQ(mates.size(), 4u);
  ASSERT_EQ(others.size(), 3u);
  EXPECT_EQ(others[0].Text.substr(0, 1), "a");
}

// A crowd's lines in one moment reach every session a few a tick, in the order they were said,
// none lost.
TEST(Chat, ABurstIsSentAFewLinesATick) {
  auto a = build(baseConfig());
  std::vector<std::unique_ptr<pipeClient>> cs;
  for (int i = 0; i < 4; i++) {
    cs.push_back(std::make_unique<pipeClient>(*a));
    cs.back()->send(joinMsg("p" + std::to_string(i)));
  }
  a->Tick(0);
  for (auto& c : cs) c->recv();
  // Three of them say four lines each (all their buckets hold), the fourth listens.
  std::vector<std::string> said;
  for (int i = 0; i < 3; i++) {
    for (int k = 0; k < 4; k++) {
      said.push_back(std::to_string(i) + "/" + std::to_string(k));
      cs[size_t(i)]->send(cmdMsg({.Kind = 18, .Text = said.back()}));
    }
  }
  std::vector<std::vector<std::string>> heard(cs.size());
  for (int tick = 0; tick < 3; tick++) {
    a->Tick(0);
    for (size_t c = 0; c < cs.size(); c++) {
      size_t now = 0;
      for (auto& m : cs[c]->recv()) {
        if (m.Kind != protocol::ServerChat) continue;
        heard[c].push_back(m.Chat->Text);
        now++;
      }
      EXPECT_LE(now, kChatLinesPerTick) << "client " << c << ", tick " << tick;
    }
  }
  for (auto& h : heard) EXPECT_EQ(h, said);
}

TEST(Broadcast, WarpsOnceAndEventsNeedASession) {
  auto a = build(baseConfig());
  a->world.Ships[0]->Warped = true;
  a->world.emit({.Type = sim::EventSpawn});
  a->Tick(0);  // nobody attached: the events are discarded
  EXPECT_TRUE(a->pending.empty());
  pipeClient c(*a);
  c.send(joinMsg("me"));
  a->world.Ships[1]->Warped = true;
  a->world.emit({.Type = sim::EventWarp});
  a->Tick(0);
  a->Tick(0);
  auto ms = c.recv();
  std::vector<const protocol::ServerMsg*> snaps;
  for (auto& m : ms) {
    if (m.Kind == protocol::ServerSnapshot) snaps.push_back(&m);
  }
  ASSERT_EQ(snaps.size(), 2u);
  EXPECT_TRUE(snaps[0]->Snapshot->Ships[1].Warped);
  EXPECT_FALSE(snaps[1]->Snapshot->Ships[1].Warped);
  ASSERT_EQ(snaps[0]->Snapshot->Events.size(), 1u);
  EXPECT_EQ(snaps[0]->Snapshot->Events[0].Type, sim::EventWarp);
  EXPECT_TRUE(snaps[1]->Snapshot->Events.empty());
  EXPECT_EQ(snaps[1]->Snapshot->Tick, snaps[0]->Snapshot->Tick + 1);
}

TEST(Modes, SwitchBackTenPumpedSecondsAfterTheEnd) {
  Config cfg = baseConfig();
  cfg.Mode = "tdm";
  cfg.ModeTarget = 1;
  auto a = build(cfg);
  pipeClient c(*a);
  c.send(joinMsg("me"));
  a->Tick(0);
  // A kill between two bots of different freqs ends the mode.
  sim::Ship& vega = *a->world.Ships[1];
  sim::Ship& rook = *a->world.Ships[3];
  a->world.emit({.Type = sim::EventKill, .Killer = vega.Pilot, .Victim = rook.Pilot});
  a->Tick(0);
  EXPECT_TRUE(a->modeOver);
  c.recv();
  for (int i = 0; i < 100; i++) a->Tick(0);  // menu open: the countdown stands still
  EXPECT_EQ(a->modeOverElapsed, 0);
  std::vector<protocol::ServerMsg> ms;
  for (int i = 0; i < 600; i++) {
    a->Tick(kDt);
    ms = c.recv();  // the pipe holds 256 messages
  }
  ASSERT_EQ(ms.back().Kind, protocol::ServerSnapshot);
  EXPECT_TRUE(ms.back().Snapshot->Mode.Over);
  EXPECT_EQ(ms.back().Snapshot->Mode.Winner, base::Sprintf("FREQ %d WINS", vega.Freq));
  EXPECT_NEAR(ms.back().Snapshot->Mode.ResetIn, 5, 1e-6);
  for (int i = 0; i < 610; i++) {
    a->Tick(kDt);
    c.recv();
  }
  EXPECT_EQ(a->mode->Name(), "FREE-FOR-ALL");
  EXPECT_FALSE(a->modeOver);
}

TEST(HeadlessMatch, ThousandsOfTicksOverThePipe) {
  singleConfig s;
  s.shipsPath = "/nonexistent/ships.toml";
  s.playerShip = "warbird";
  s.botShips = {"javelin", "spider", "shark"};
  s.seed = 3;
  auto g = startSingle(s, false);
  ASSERT_TRUE(g.ok()) << g.error().Text();
  uint32_t seq = 0;
  uint64_t lastTick = 0;
  int snapshots = 0;
  for (int t = 0; t < 3600; t++) {
    seq++;
    sim::Input in{.Thrust = t % 240 < 120, .Right = t % 90 < 30, .Fire = t % 7 == 0};
    protocol::ClientMsg m;
    m.Kind = protocol::ClientInput;
    m.Input = std::make_shared<protocol::InputMsg>(protocol::InputMsg{seq, in});
    auto b = protocol::EncodeClient(m);
    ASSERT_TRUE(b.ok());
    ASSERT_TRUE(g->client->SendUnreliable(*b).ok());
    g->arena->Tick(kDt);
    while (auto raw = g->client->TryRecv()) {
      auto msg = protocol::DecodeServer(*raw);
      ASSERT_TRUE(msg.ok()) << msg.error().Text();
      if (msg->Kind != protocol::ServerSnapshot) continue;
      snapshots++;
      EXPECT_EQ(msg->Snapshot->AckSeq, seq);
      EXPECT_GT(msg->Snapshot->Tick, lastTick);
      lastTick = msg->Snapshot->Tick;
      EXPECT_EQ(msg->Snapshot->Ships.size(), 4u);
    }
  }
  EXPECT_EQ(snapshots, 3600);
}

}  // namespace
}  // namespace server
