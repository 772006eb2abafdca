// A TCP joiner taking its join answer holds its place only while its system acknowledges the
// answer at least as fast as the slowest link the game supports would carry it: a trickle is
// let go as a stalled reader is, and gives its place up to a joiner that comes meanwhile.
#include <gtest/gtest.h>

#include <functional>

#include "server/testing.h"
#include "transport/slowest_link.h"

namespace server {
namespace {

using namespace testing;

constexpr Nanos kRateSecond = 1'000'000'000;
constexpr Nanos kRateStep = 250'000'000;
constexpr uint64_t kRate = transport::kSlowestLink;

// An arena on a clock the test moves, with a 45 s idle rule and a player limit (0: none).
struct rateArena {
  std::unique_ptr<Arena> a;
  Nanos now = 0;
  explicit rateArena(int64_t maxPlayers = 0) {
    Config c = baseConfig();
    c.IdleTimeout = 45;
    c.MaxPlayers = maxPlayers;
    a = build(c);
    if (a) a->clock = [this] { return now; };
  }
};

bool joinAcked(fakeWire& w) {
  for (const auto& m : decodeAll(w.out)) {
    if (m.Kind == protocol::ServerJoinAck) return true;
  }
  return false;
}

TEST(AnswerRate, AJoinerTakingItsAnswerSlowerThanTheSlowestLinkIsLetGo) {
  const Nanos g = kAnswerGrace, stall = kStalledSendLimit;
  const struct {
    const char* name;
    std::function<uint64_t(Nanos)> taken;  // what its system acknowledged, at a time since the join
    Nanos shownAt;                         // when it is shown a view of the arena (0: never)
    Nanos closedFrom, closedBy;            // when it is let go (0, 0: kept through the minute)
  } rows[] = {
      {"at the slowest link's rate", [](Nanos t) { return kRate * static_cast<uint64_t>(t) / 1'000'000'000; }, 0,
       0, 0},
      {"nothing in the grace, then at twice the rate",
       [=](Nanos t) { return t < g ? 0 : 2 * kRate * static_cast<uint64_t>(t - g) / 1'000'000'000; }, 0, 0, 0},
      {"300 B/s", [](Nanos t) { return 300 * static_cast<uint64_t>(t) / 1'000'000'000; }, 0, g + stall,
       g + stall + 2 * kRateStep},
      {"2 KB every 4 s", [](Nanos t) { return 2000 * static_cast<uint64_t>(t / (4 * kRateSecond)); }, 0, g + stall,
       g + stall + 2 * kRateStep},
      // Behind by half of every second past the grace: 12 s behind at 2 (grace + 12 s).
      {"half the rate", [](Nanos t) { return kRate / 2 * static_cast<uint64_t>(t) / 1'000'000'000; }, 0,
       2 * (g + stall) - kRateSecond, 2 * (g + stall) + kRateSecond},
      // Its answer whole, a later reliable message not yet acknowledged: the idle rule's own 45 s.
      {"answer taken and a view shown at 1 s, silent since", [](Nanos t) { return t < kRateSecond ? 0 : 50'000; },
       kRateSecond, 45 * kRateSecond, 45 * kRateSecond + kRateSecond + kRateStep},
  };
  for (const auto& row : rows) {
    rateArena k;
    ASSERT_TRUE(k.a);
    Arena& a = *k.a;
    auto w = attachFake(a);
    w->in.push_back(joinMsg("j"));
    a.Tick(0);
    ASSERT_TRUE(joinAcked(*w)) << row.name;
    const Nanos joined = k.now;
    std::optional<Nanos> closed;
    while (!closed && k.now - joined < 60 * kRateSecond) {
      k.now += kRateStep;
      const Nanos t = k.now - joined;
      w->takenIn.Bytes = row.taken(t);
      w->takenIn.Shown = row.shownAt > 0 && t >= row.shownAt ? 1 : 0;
      a.Tick(0);
      if (closedBy(a, *w)) closed = t;
    }
    if (row.closedBy == 0) {
      EXPECT_FALSE(closed) << row.name << " closed at " << *closed;
      continue;
    }
    ASSERT_TRUE(closed) << row.name;
    EXPECT_GE(*closed, row.closedFrom) << row.name;
    EXPECT_LE(*closed, row.closedBy) << row.name;
    EXPECT_TRUE(a.sessions.empty()) << row.name;
  }
}

TEST(AnswerRate, ACrowdOfTricklingJoinersKeepsNoHonestJoinerOut) {
  constexpr int64_t kPlaces = 8;  // the host's own pilot and 7 more
  rateArena k(kPlaces);
  ASSERT_TRUE(k.a);
  Arena& a = *k.a;
  pipeClient host(a);
  host.send(joinMsg("host"));
  a.Tick(0);
  // Forty at once that never acknowledge a byte of their answers.
  auto crowd = attachJoiners(a, 40, "t");
  for (int i = 0; i < 8; i++) a.Tick(0);  // taken in 16 a tick, answered 2 a tick
  size_t answered = 0;
  for (auto& w : crowd) answered += joinAcked(*w) ? 1 : 0;
  ASSERT_EQ(answered, static_cast<size_t>(kPlaces - 1));
  auto honest = [&] {
    auto w = attachFake(a);
    w->in.push_back(joinMsg("honest"));
    for (int i = 0; i < 3; i++) a.Tick(0);
    return joinAcked(*w);
  };
  // Within their grace they hold their places, as any joiner does.
  k.now = kAnswerGrace - kRateSecond;
  a.Tick(0);
  EXPECT_FALSE(honest());
  // Past it each holds its place no longer than a joiner comes for it.
  k.now = kAnswerGrace + kRateSecond;
  a.Tick(0);
  EXPECT_TRUE(honest());
  EXPECT_TRUE(honest());
  EXPECT_LE(a.joinedCount(), kPlaces);
  // And the rest are let go as stalled readers.
  k.now = kAnswerGrace + kStalledSendLimit + kRateSecond;
  a.Tick(0);
  for (auto& w : crowd) EXPECT_TRUE(closedBy(a, *w));
  EXPECT_EQ(a.joinedCount(), 3);
}

}  // namespace
}  // namespace server
