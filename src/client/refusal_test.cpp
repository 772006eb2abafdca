// A hostile server's messages: what the client cannot read ends the join or, once joined, the
// game within a few seconds, saying why; and events cost a bounded queue however many come.
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <string>

#include "client/bombs_test.h"
#include "client/event_cap.h"
#include "client/testing_test.h"

namespace client {
namespace {

using Bytes = std::vector<uint8_t>;
using std::chrono::milliseconds;

std::string decodeError(const Bytes& b) {
  auto m = protocol::DecodeServer(b);
  return m.ok() ? "(decodes)" : m.error().Text();
}

Bytes plain(const protocol::ServerMsg& m) {
  auto b = protocol::EncodeServerFor(m, false);
  EXPECT_TRUE(b.ok());
  return b.ok() ? *b : Bytes{};
}

Bytes cut(Bytes b) {
  b.resize(b.size() / 2);
  return b;
}

// Nothing but refused snapshots for 3 s ends the game with the last refusal's reason, whatever
// it was; the world stays as the last good snapshot left it.
TEST_F(FakeServer, OnlyRefusalsOfAnyKindForThreeSecondsEndTheGameSayingWhy) {
  snapshot::World w;
  w.Tick = 2;
  w.Ships = {ship(1, {50, 50})};
  const Bytes whole = plain({.Kind = protocol::ServerSnapshot, .Snapshot = std::make_shared<snapshot::World>(w)});
  snapshot::World nan = w;
  nan.Ships[0].Pos.X = std::numeric_limits<double>::quiet_NaN();
  const Bytes unreadable = {2, 0, 9};
  ASSERT_FALSE(protocol::PeekServerKind(unreadable).ok());
  const struct {
    const char* name;
    Bytes bad;
    std::string why;
  } cases[] = {
      {"past a bound", bombs::snapshot(), decodeError(bombs::snapshot())},
      {"undecodable", cut(whole), decodeError(cut(whole))},
      {"of no kind that can be read", unreadable, decodeError(unreadable)},
      {"not finite",
       plain({.Kind = protocol::ServerSnapshot, .Snapshot = std::make_shared<snapshot::World>(nan)}),
       "client: message holds a number that is not finite"},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    SetUp();
    join();
    snapshot::World good = w;
    good.Tick = 1;
    now = milliseconds(0);
    snapshot(good);
    c->Poll();
    ASSERT_EQ(c->World().Tick, 1u);
    for (const int ms : {100, 1000, 3099}) {
      now = milliseconds(ms);
      ASSERT_TRUE(server->SendReliable(k.bad).ok());
      c->Poll();
      // A bomb long once inflated is refused on the decoder's thread, and taken at the next poll.
      ClientPeek::settle(*c);
      c->Poll();
    }
    EXPECT_EQ(c->Lost(), "");
    EXPECT_EQ(c->RefusedSnapshots(), 3u);
    now = milliseconds(3100);
    c->Poll();
    EXPECT_EQ(c->Lost(), "every snapshot for 3 s was refused (" + k.why + ")");
    EXPECT_EQ(c->World().Tick, 1u);
  }
}

// Until it is joined the client waits for one answer: one it cannot read is refused at the poll
// that finds it, with the reason, rather than waited for until the caller gives up.
TEST_F(FakeServer, AJoinAnswerThatCannotBeReadIsRefusedAtOnce) {
  const Bytes ack = plain({.Kind = protocol::ServerJoinAck, .JoinAck = std::make_shared<protocol::JoinAck>(FakeServer::ack())});
  const Bytes reject = plain({.Kind = protocol::ServerReject,
                              .Reject = std::make_shared<protocol::RejectMsg>(protocol::RejectMsg{"server full"})});
  const struct {
    const char* name;
    Bytes answer;
  } cases[] = {
      {"pilot log past a bound", bombs::ack(true)},
      {"pilot ships past a bound", bombs::ack(false)},
      {"acknowledgement cut short", cut(ack)},
      {"refusal cut short", cut(reject)},
      {"of no kind that can be read", {2, 0, 9}},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    SetUp();
    ASSERT_TRUE(server->SendReliable(k.answer).ok());
    c->Poll();
    EXPECT_EQ(c->Refused(), "client: join answer refused: " + decodeError(k.answer));
    EXPECT_FALSE(c->Ready());
    EXPECT_EQ(c->Rejected(), "");
  }
}

// A flood of events between two drains: the queue keeps its bound, every kill in it, the newest
// of the rest, all in arrival order.
TEST_F(FakeServer, AFloodOfEventsQueuesTheKillsAndTheNewestOfTheRest) {
  join();
  constexpr int kSnaps = 12, kEach = 4000;  // 48,000 events, within what one snapshot may carry
  constexpr int64_t kTick = 10000;          // an event's level: its tick's mark plus its place
  for (int tick = 1; tick <= kSnaps; tick++) {
    snapshot::World w;
    w.Tick = static_cast<uint64_t>(tick);
    w.Events.resize(kEach);
    for (int i = 0; i < kEach; i++) w.Events[static_cast<size_t>(i)].Level = tick * kTick + i;
    w.Events[0].Type = sim::EventKill;
    snapshot(w);
    if (tick % 3 == 0) c->Poll();  // fewer than a poll applies each time
  }
  ASSERT_EQ(c->World().Tick, static_cast<uint64_t>(kSnaps));
  const std::vector<sim::Event> got = c->DrainEvents();
  ASSERT_EQ(got.size(), kMaxQueuedEvents);
  int kills = 0;
  for (size_t i = 0; i < got.size(); i++) {
    kills += got[i].Type == sim::EventKill;
    if (i > 0) {
      ASSERT_LT(got[i - 1].Level, got[i].Level) << i;
    }
  }
  EXPECT_EQ(kills, kSnaps);
  EXPECT_EQ(got.front().Level, 1 * kTick);  // the oldest kill
  EXPECT_EQ(got.back().Level, kSnaps * kTick + kEach - 1);
  // Past the kills, the newest others: every other event from the first one kept on.
  const int64_t others = static_cast<int64_t>(kMaxQueuedEvents) - kSnaps;
  const int64_t firstKept = int64_t{kSnaps} * (kEach - 1) - others;  // in sending order
  const auto other = std::find_if(got.begin(), got.end(), [](const sim::Event& e) { return e.Type != sim::EventKill; });
  ASSERT_NE(other, got.end());
  EXPECT_EQ(other->Level, (1 + firstKept / (kEach - 1)) * kTick + 1 + firstKept % (kEach - 1));
  EXPECT_TRUE(c->DrainEvents().empty());
}

TEST(KeepEvents, KeepsTheNewestKillsFirstThenTheNewestOfTheRest) {
  auto events = [](const std::string& kinds) {  // k a kill, f any other; levels count from 1
    std::vector<sim::Event> out;
    for (char k : kinds) {
      out.push_back({.Type = k == 'k' ? sim::EventKill : sim::EventFire,
                     .Level = static_cast<int64_t>(out.size() + 1)});
    }
    return out;
  };
  const struct {
    std::string kinds;
    size_t n;
    std::vector<int64_t> kept;
  } cases[] = {
      {"fkf", 3, {1, 2, 3}},
      {"fkf", 5, {1, 2, 3}},
      {"ffkff", 3, {3, 4, 5}},
      {"kffffk", 3, {1, 5, 6}},
      {"kkfkk", 2, {4, 5}},
      {"fkf", 0, {}},
  };
  for (const auto& k : cases) {
    std::vector<sim::Event> ev = events(k.kinds);
    KeepEvents(ev, k.n);
    std::vector<int64_t> levels;
    for (const sim::Event& e : ev) levels.push_back(e.Level);
    EXPECT_EQ(levels, k.kept) << k.kinds << " to " << k.n;
  }
}

}  // namespace
}  // namespace client
