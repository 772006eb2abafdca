#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "client/testing_test.h"
#include "client/validate.h"
#include "protocol/messages_wire.h"

namespace client {
namespace {

using protocol::ServerMsg;

TEST_F(FakeServer, SendsTheJoinAndAnswersFromEmptyStateBeforeTheAck) {
  auto join = server->TryRecv();
  ASSERT_TRUE(join);
  auto m = protocol::DecodeClient(*join);
  ASSERT_TRUE(m.ok());
  ASSERT_TRUE(m->Join);
  EXPECT_EQ(m->Join->Name, "You");
  EXPECT_EQ(m->Join->Token, "");
  EXPECT_FALSE(c->Ready());
  EXPECT_EQ(c->MyID(), 0u);
  EXPECT_EQ(c->Money(), 0);
  EXPECT_EQ(c->ShipPrice("warbird"), 0);
  EXPECT_EQ(c->LoadoutFor(1), nullptr);
  EXPECT_EQ(c->EquippedName(1, "Gun"), "");
}

TEST_F(FakeServer, AdoptsTheJoinAcknowledgement) {
  join();
  ASSERT_TRUE(c->Ready());
  EXPECT_EQ(c->MyID(), 1u);
  EXPECT_EQ(c->Token(), "tok");
  EXPECT_TRUE(c->Hosted());
  EXPECT_FALSE(c->Admin());
  EXPECT_TRUE(c->MapInfo().Indexed());
  EXPECT_EQ(c->Money(), 500);
  EXPECT_TRUE(c->OwnsHull("warbird"));
  EXPECT_FALSE(c->OwnsHull("shark"));
  const auto& p = c->Rules().Prices;
  EXPECT_EQ(c->ShipPrice("spider"), p.ShipBasePrice + 2 * p.ShipPriceStep);
  EXPECT_EQ(c->ShipPrice("shark"), p.ShipBasePrice);
  EXPECT_TRUE(c->LoadoutByHull("javelin").second);
  EXPECT_FALSE(c->LoadoutByHull("shark").second);
  ASSERT_NE(c->LoadoutFor(1), nullptr);
  EXPECT_EQ(c->EquippedName(1, "Gun"), c->Catalog().Items("Gun")[0].Name);
  EXPECT_EQ(c->EquippedName(1, "Armor"), "");  // index outside the list
  EXPECT_EQ(c->GearPower(1, "no-such-hull"), c->GearPower(1, "warbird"));
  EXPECT_EQ(c->BotProgress(2).Heat, 2);
  EXPECT_EQ(c->BotManual(2), std::make_pair(true, 0.7));
  EXPECT_EQ(c->BotManual(9), std::make_pair(false, 0.0));
  EXPECT_EQ(c->ItemPrice("Gun", 0), 0);  // the stock gun is free
}

TEST_F(FakeServer, AppliesEveryKindAndIgnoresWhatItCannotUse) {
  join();
  auto result = [](uint8_t kind, bool ok) {
    return ServerMsg{.Kind = protocol::ServerResult,
                     .Result = std::make_shared<protocol::CmdResult>(
                         protocol::CmdResult{.Cmd = kind, .OK = ok})};
  };
  // Admin is granted only by a successful admin login (22).
  send(result(22, false));
  send(result(3, true));
  c->Poll();
  EXPECT_FALSE(c->Admin());
  send(result(22, true));
  // Garbage, an unknown kind and a kind without its member are all ignored.
  ASSERT_TRUE(server->SendReliable(std::vector<uint8_t>{2, 0, 9}).ok());
  send({.Kind = 9});
  send({.Kind = protocol::ServerChat});
  send({.Kind = protocol::ServerChat,
        .Chat = std::make_shared<protocol::ChatLine>(protocol::ChatLine{.From = "Ace", .Text = "gg"})});
  loadout::State st;
  st.Money = 77;
  st.OwnedHulls = {"shark"};
  send({.Kind = protocol::ServerState, .State = std::make_shared<loadout::State>(st)});
  c->Poll();
  EXPECT_TRUE(c->Admin());
  EXPECT_EQ(c->DrainResults().size(), 3u);
  EXPECT_TRUE(c->DrainResults().empty());
  auto chat = c->DrainChat();
  ASSERT_EQ(chat.size(), 1u);
  EXPECT_EQ(chat[0].Text, "gg");
  EXPECT_EQ(c->Money(), 77);
  EXPECT_TRUE(c->OwnsHull("shark"));
  EXPECT_EQ(c->LoadoutFor(1), nullptr);

  send({.Kind = protocol::ServerReject,
        .Reject = std::make_shared<protocol::RejectMsg>(protocol::RejectMsg{"server full"})});
  c->Poll();
  EXPECT_EQ(c->Rejected(), "server full");
}

TEST_F(FakeServer, SnapshotsInOnePollQueueAllEventsKeepTheLast) {
  join();
  for (uint64_t tick = 1; tick <= 3; tick++) {
    snapshot::World w;
    w.Tick = tick;
    w.Ships = {ship(5, {100.0 * tick, 100})};
    w.Events = {{.Type = sim::EventFire, .Level = static_cast<int64_t>(tick)},
                {.Type = static_cast<sim::EventType>(40)}};  // unknown: dropped
    snapshot(w);
  }
  c->Poll();
  EXPECT_EQ(c->World().Tick, 3u);
  auto ev = c->DrainEvents();
  ASSERT_EQ(ev.size(), 3u);
  for (size_t i = 0; i < 3; i++) EXPECT_EQ(ev[i].Level, static_cast<int64_t>(i + 1));
  EXPECT_TRUE(c->DrainEvents().empty());
  EXPECT_EQ(c->World().ShipByID(5)->Pos.X, 300);
}

// One poll applies four snapshots at most, however many wait: the rest, and what came between
// them, wait in order for the next poll.
TEST_F(FakeServer, OnePollAppliesAtMostFourSnapshots) {
  join();
  const uint64_t before = c->Snapshots();
  for (uint64_t tick = 1; tick <= 9; tick++) {
    snapshot::World w;
    w.Tick = tick;
    w.Ships = {ship(5, {100.0 * tick, 100})};
    w.Events = {{.Type = sim::EventFire, .Level = static_cast<int64_t>(tick)}};
    snapshot(w);
    send({.Kind = protocol::ServerChat,
          .Chat = std::make_shared<protocol::ChatLine>(
              protocol::ChatLine{.From = "Ace", .Text = std::to_string(tick)})});
  }
  auto drained = [&] {
    std::string got;
    for (const sim::Event& e : c->DrainEvents()) got += "e" + std::to_string(e.Level) + " ";
    for (const protocol::ChatLine& l : c->DrainChat()) got += "c" + l.Text + " ";
    return got;
  };
  const struct {
    uint64_t tick;
    std::string got;
  } polls[] = {{4, "e1 e2 e3 e4 c1 c2 c3 "}, {8, "e5 e6 e7 e8 c4 c5 c6 c7 "}, {9, "e9 c8 c9 "}, {9, ""}};
  for (size_t i = 0; i < std::size(polls); i++) {
    c->Poll();
    EXPECT_EQ(c->World().Tick, polls[i].tick) << "poll " << i + 1;
    EXPECT_EQ(c->Snapshots() - before, polls[i].tick) << "poll " << i + 1;
    EXPECT_EQ(drained(), polls[i].got) << "poll " << i + 1;
  }
}

// A flood of big snapshots: they are decoded off the update, of those waiting only the newest
// applied (the events of those it replaced come first), and the next one only after four times
// the processor time that took (real time: it is decoding time that is shared out).
struct BigSnapshots : FakeServer {
  void SetUp() override {
    FakeServer::SetUp();
    join();
  }
  // A snapshot of the tick with one event (its level the tick), big enough or small.
  void snap(uint64_t tick, bool big) {
    snapshot::World w;
    w.Tick = tick;
    w.Ships = {ship(1, {50, 50})};
    w.Bullets.resize(big ? 30000 : 1);
    for (size_t i = 0; i < w.Bullets.size(); i++) {
      w.Bullets[i].ID = i + 1;
      w.Bullets[i].Pos = {0.5 + static_cast<double>(i), 1.25 * static_cast<double>(i)};
      w.Bullets[i].Vel = {300.5, -7.25};
    }
    w.Events = {{.Type = sim::EventFire, .Level = static_cast<int64_t>(tick)}};
    auto b = protocol::EncodeServerFor({.Kind = protocol::ServerSnapshot, .Snapshot = std::make_shared<snapshot::World>(w)}, false);
    ASSERT_TRUE(b.ok());
    ASSERT_EQ(b->size() >= kBigSnapshot, big);
    ASSERT_TRUE(server->SendReliable(*b).ok());
  }
  std::vector<int64_t> levels() {
    std::vector<int64_t> out;
    for (const sim::Event& e : c->DrainEvents()) out.push_back(e.Level);
    return out;
  }
};

TEST_F(BigSnapshots, OnlyTheNewestWaitingIsAppliedWithTheEventsOfAll) {
  for (uint64_t t = 1; t <= 3; t++) snap(t, true);
  send({.Kind = protocol::ServerChat,
        .Chat = std::make_shared<protocol::ChatLine>(protocol::ChatLine{.From = "Ace", .Text = "gg"})});
  c->Poll();
  EXPECT_EQ(c->DrainChat().size(), 1u);  // everything else is taken as ever
  ClientPeek::settle(*c);
  c->Poll();
  EXPECT_EQ(c->World().Tick, 3u);
  EXPECT_EQ(levels(), (std::vector<int64_t>{1, 2, 3}));
  // The next one waits for its turn, but is taken in the end.
  snap(4, true);
  c->Poll();
  ClientPeek::settle(*c);
  c->Poll();
  EXPECT_EQ(c->World().Tick, 4u);
}

// Snapshots take effect in arrival order: a big one that a newer one overtakes is never applied,
// but its events come once it is decoded, before the newer one's.
TEST_F(BigSnapshots, NeverTakeEffectOutOfOrder) {
  struct Case {
    const char* name;
    std::vector<std::pair<uint64_t, bool>> first, second;  // (tick, big), sent before each poll
    uint64_t tick;
    std::vector<int64_t> events;
  } cases[] = {
      {"big then small in one poll", {{1, true}, {2, false}}, {}, 2, {1, 2}},
      {"big, small, then a wait", {{2, true}, {3, false}}, {}, 3, {2, 3}},
      {"two big in one poll", {{1, true}, {2, true}}, {}, 2, {1, 2}},
      {"big, small, big, small", {{1, true}, {2, false}, {3, true}, {4, false}}, {}, 4, {1, 2, 3, 4}},
      {"small after a big one decoded", {{2, true}}, {{3, false}}, 3, {2, 3}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    SetUp();
    for (auto [tick, big] : k.first) snap(tick, big);
    c->Poll();
    ClientPeek::settle(*c);
    for (auto [tick, big] : k.second) snap(tick, big);
    c->Poll();
    ClientPeek::settle(*c);
    c->Poll();
    EXPECT_EQ(c->World().Tick, k.tick);
    EXPECT_EQ(levels(), k.events);
  }
}

// A big snapshot still being decoded when a newer small one arrives: the small one takes effect
// at once, and the big one, done later, gives only its events; the world never goes back, and
// the small one's events wait for the big one's, which happened first.
TEST_F(BigSnapshots, OneOvertakenWhileDecodingGivesOnlyItsEvents) {
  ClientPeek::holdDecoder(*c);
  snap(1, true);
  c->Poll();
  ASSERT_TRUE(ClientPeek::decoderStarted(*c));
  snap(2, false);
  c->Poll();
  EXPECT_EQ(c->World().Tick, 2u);
  EXPECT_EQ(levels(), std::vector<int64_t>{});
  ClientPeek::releaseDecoder(*c);
  ClientPeek::settle(*c);
  c->Poll();
  EXPECT_EQ(c->World().Tick, 2u);
  EXPECT_EQ(levels(), (std::vector<int64_t>{1, 2}));
  // The decoder goes on with the next big one.
  snap(3, true);
  c->Poll();
  ClientPeek::settle(*c);
  c->Poll();
  EXPECT_EQ(c->World().Tick, 3u);
  EXPECT_EQ(levels(), std::vector<int64_t>{3});
}

// A snapshot goes to the decoder by the length of its stream, not its size on the wire: a
// frame of a few kB that inflates to thousands of empty entries is never decoded in the update
// that finds it.
TEST_F(BigSnapshots, AreKnownByWhatTheyInflateTo) {
  snapshot::World w;
  w.Tick = 1;
  w.Ships = {ship(1, {50, 50})};
  w.Bullets.resize(kBigSnapshot);  // one byte each, empty
  auto b = protocol::EncodeServerFor({.Kind = protocol::ServerSnapshot, .Snapshot = std::make_shared<snapshot::World>(w)}, true);
  ASSERT_TRUE(b.ok());
  ASSERT_LT(b->size(), kBigSnapshot / 16);
  ASSERT_TRUE(server->SendReliable(*b).ok());
  const uint64_t before = c->Snapshots();
  c->Poll();
  EXPECT_EQ(c->Snapshots(), before);
  ClientPeek::settle(*c);
  c->Poll();
  EXPECT_EQ(c->Snapshots(), before + 1);
  EXPECT_EQ(c->World().Bullets.size(), kBigSnapshot);
}

TEST(StreamLength, CountsInflatedBytesUpToTheLimit) {
  auto envelope = [](size_t bullets, bool compress) {
    snapshot::World w;
    w.Bullets.resize(bullets);
    auto b = protocol::EncodeServerFor({.Kind = protocol::ServerSnapshot, .Snapshot = std::make_shared<snapshot::World>(w)}, compress);
    EXPECT_TRUE(b.ok());
    return b.ok() ? *b : std::vector<uint8_t>{};
  };
  const std::vector<uint8_t> plain = envelope(1000, false);
  const size_t stream = plain.size() - 2;
  std::vector<uint8_t> cut = envelope(50'000, true);
  cut.resize(cut.size() / 2);
  const struct {
    const char* name;
    std::vector<uint8_t> bytes;
    size_t atMost, want;
  } cases[] = {
      {"plain, shorter", plain, stream + 1, stream},
      {"plain, at the limit", plain, stream, stream},
      {"plain, longer", plain, 100, 100},
      {"deflated, shorter", envelope(1000, true), stream + 1, stream},
      {"deflated, longer: inflated only as far as the limit", envelope(500'000, true), 4096, 4096},
      {"deflated and cut short: what it gave", cut, 1 << 20, 0},
      {"no envelope", {2}, 100, 0},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    const size_t got = StreamLength(k.bytes, k.atMost);
    if (k.want == 0) {
      EXPECT_LT(got, 50'000u);
    } else {
      EXPECT_EQ(got, k.want);
    }
  }
}

// Texts are cut before the client keeps them: chat as long as a server message may carry is the
// arena's own 120 characters, a 4 kB pilot name a name tag's worth, and everything else a line at
// most. (Longer texts are refused with their message.)
TEST_F(FakeServer, KeepsServerTextsCutToWhatTheScreenShows) {
  join();
  const std::string mib(protocol::kServerLimits.text, 'x');
  const std::string longName(4000, 'N');
  send({.Kind = protocol::ServerChat,
        .Chat = std::make_shared<protocol::ChatLine>(protocol::ChatLine{.From = longName, .Text = mib})});
  send({.Kind = protocol::ServerChat,
        .Chat = std::make_shared<protocol::ChatLine>(
            protocol::ChatLine{.From = " Ace\x07", .Text = "\x01  gg\tnice \x7f "})});
  snapshot::World w;
  w.Ships = {ship(5, {100, 100})};
  w.Ships[0].Pilot = longName;
  w.Ships[0].Name = mib;
  w.Ships[0].PersonaName = mib;
  w.Mode.Name = mib;
  w.Mode.Winner = mib;
  w.Events = {{.Type = sim::EventKill, .Killer = longName, .Victim = "Bot"}};
  snapshot(w);
  send({.Kind = protocol::ServerResult,
        .Result = std::make_shared<protocol::CmdResult>(protocol::CmdResult{.Cmd = 22, .Msg = mib})});
  c->Poll();
  ClientPeek::settle(*c);  // the snapshot is a big one
  c->Poll();
  auto chat = c->DrainChat();
  ASSERT_EQ(chat.size(), 2u);
  EXPECT_EQ(chat[0].From, std::string(kNameRunes, 'N'));
  EXPECT_EQ(chat[0].Text, std::string(kChatRunes, 'x'));
  EXPECT_EQ(chat[1].From, "Ace");
  EXPECT_EQ(chat[1].Text, "ggnice");  // control characters dropped, as the arena drops them
  const snapshot::Ship& s = *c->World().ShipByID(5);
  EXPECT_EQ(s.Pilot, std::string(kNameRunes, 'N'));
  EXPECT_EQ(s.Name.size(), kNameRunes);
  EXPECT_EQ(s.PersonaName.size(), kNameRunes);
  EXPECT_EQ(c->World().Mode.Name.size(), kTextRunes);
  EXPECT_EQ(c->World().Mode.Winner.size(), kTextRunes);
  auto ev = c->DrainEvents();
  ASSERT_EQ(ev.size(), 1u);
  EXPECT_EQ(ev[0].Killer, s.Pilot);  // cut alike, so the feed still knows the ship
  EXPECT_EQ(ev[0].Victim, "Bot");
  auto res = c->DrainResults();
  ASSERT_EQ(res.size(), 1u);
  EXPECT_EQ(res[0].Msg.size(), kTextRunes);
}

// A broken or hostile server can keep the client from joining, never crash it.
TEST_F(FakeServer, RefusesBadMapInformation) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    const char* name;
    void (*edit)(protocol::JoinAck&);
  };
  static double sNan, sInf;
  sNan = nan;
  sInf = inf;
  const Case cases[] = {
      {"nan width", [](protocol::JoinAck& a) { a.Map.Width = sNan; }},
      {"huge height", [](protocol::JoinAck& a) { a.Map.Height = 1e300; }},
      {"zero width", [](protocol::JoinAck& a) { a.Map.Width = 0; }},
      {"grid dims huge", [](protocol::JoinAck& a) { a.Map.GridCols = a.Map.GridRows = int64_t{1} << 40; }},
      {"negative cols", [](protocol::JoinAck& a) { a.Map.GridCols = -2; a.Map.GridRows = -1; }},
      {"tile size inf", [](protocol::JoinAck& a) { a.Map.GridTile = sInf; }},
      {"tile size zero", [](protocol::JoinAck& a) { a.Map.GridTile = 0; }},
      {"nan rectangle", [](protocol::JoinAck& a) { a.Map.SafeZones = {{0, 0, sNan, 1}}; }},
      {"inf wormhole", [](protocol::JoinAck& a) { a.Map.Wormholes.resize(1); a.Map.Wormholes[0].Radius = sInf; }},
      {"too much cover",
       [](protocol::JoinAck& a) {
         a.Map.Width = a.Map.Height = kMaxArenaSide;
         a.Map.Obstacles.assign(5, {0, 0, kMaxArenaSide, kMaxArenaSide});
       }},
      {"nan in rules", [](protocol::JoinAck& a) { a.Rules.Prices.SellFrac = sNan; }},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    SetUp();
    protocol::JoinAck a = ack();
    k.edit(a);
    join(a);
    EXPECT_FALSE(c->Ready());
    EXPECT_NE(c->Refused(), "");
    EXPECT_EQ(c->Rejected(), "");
    EXPECT_EQ(c->MyID(), 0u);
  }
}

// Only what cannot be drawn safely is refused: a render grid of another length draws no tiles.
TEST_F(FakeServer, AcceptsARenderGridOfAnyLength) {
  for (size_t cells : {0, 1, 3}) {
    SCOPED_TRACE(cells);
    SetUp();
    protocol::JoinAck a = ack();
    a.Map.TileGrid.assign(cells, 1);
    join(a);
    EXPECT_TRUE(c->Ready()) << c->Refused();
  }
}

TEST_F(FakeServer, IgnoresSnapshotsWithNonFiniteNumbers) {
  join();
  snapshot::World good;
  good.Tick = 1;
  good.Ships = {ship(1, {50, 50})};
  snapshot(good);
  snapshot::World bad = good;
  bad.Tick = 2;
  bad.Ships[0].Vel.X = std::numeric_limits<double>::infinity();
  snapshot(bad);
  bad.Ships[0].Vel.X = 0;
  bad.Events = {{.Radius = std::numeric_limits<double>::quiet_NaN()}};
  snapshot(bad);
  // Event lists too: the last member of the last one, past texts.
  bad.Events.assign(3, sim::Event{.Killer = "Ace"});
  bad.Events[2].BombDir.Y = std::numeric_limits<double>::infinity();
  snapshot(bad);
  // Projectile lists are checked by their floats' places: the last member of the last one.
  bad.Events.clear();
  bad.Bullets.resize(3);
  bad.Bullets[2].Vel.Y = -std::numeric_limits<double>::infinity();
  snapshot(bad);
  c->Poll();
  EXPECT_EQ(c->World().Tick, 1u);
  EXPECT_TRUE(c->DrainEvents().empty());
}

}  // namespace
}  // namespace client
