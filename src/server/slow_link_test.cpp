// A TCP session shown the arena late for good and seldom (its link cannot carry what it is sent)
// is told why and let go; one that lags for a while, one that is late but shown the arena every
// second (a router's queue between), one still taking its join answer, and one that has stopped
// reading are left to their other rules.
#include <gtest/gtest.h>

#include <chrono>
#include <algorithm>
#include <functional>

#include "server/testing.h"
#include "transport/slowest_link.h"

namespace server {
namespace {

using namespace testing;

constexpr Nanos kSlowSecond = 1'000'000'000;
constexpr Nanos kSlowTick = 100'000'000;

TEST(SlowLink, AClientShownTheArenaLateForGoodIsToldWhyAndLetGo) {
  const Nanos late = kLagLimit + kSlowTick;
  const struct {
    const char* name;
    std::function<Nanos(Nanos)> shown;  // how late, at a time since the join
    Nanos behind;                       // how long its oldest unsent message has waited
    Nanos viewEvery;                    // how often its system takes in a view of the arena (0: never)
    bool letGo;
    Nanos answerFor = 0;  // how long its system takes to acknowledge its join answer
  } rows[] = {
      {"late throughout", [=](Nanos) { return late; }, 0, 0, true},
      {"late most of every second", [=](Nanos t) { return t % kSlowSecond < 7 * kSlowTick ? late : 0; }, 0, 0, true},
      {"late a moment of every second", [=](Nanos t) { return t % kSlowSecond < kSlowTick ? late : 0; }, 0, 0, false},
      {"late for less than the bound's time", [=](Nanos t) { return t < kLagFor - kSlowSecond ? late : 0; }, 0, 0,
       false},
      {"a whole second in time between",
       [=](Nanos t) {
         const bool second = t >= 4 * kSlowSecond + kSlowSecond / 2 && t < 8 * kSlowSecond + kSlowSecond / 2;
         return t < 3 * kSlowSecond || second ? late : 0;
       },
       0, 0, false},
      {"at the bound", [](Nanos) { return kLagLimit; }, 0, 0, false},
      {"stopped reading (the stall clock's)", [](Nanos) { return Nanos(0); }, kStalledSendLimit - kSlowSecond, 0, false},
      // A router's second-long queue between: every view late, but they keep coming.
      {"late throughout, shown the arena 8 times a second", [=](Nanos) { return 2 * kSlowSecond; }, 0,
       kSlowSecond / 8, false},
      {"late throughout, shown the arena once a second", [=](Nanos) { return late; }, 0, kSlowSecond, false},
      {"late throughout, shown the arena once in 1.5 s", [=](Nanos) { return late; }, 0, 3 * kSlowSecond / 2, true},
      // Late while its answer comes (minutes of a big map over a slow link), then in time.
      {"late while taking its join answer", [=](Nanos t) { return t < 20 * kSlowSecond ? late : 0; }, 0, 0, false,
       20 * kSlowSecond},
  };
  for (const auto& row : rows) {
    TempDir dir;
    Config c = baseConfig();
    c.AccountsPath = dir.path + "/host-accounts.json";
    auto a = build(c);
    ASSERT_TRUE(a);
    Nanos now = 0;
    a->clock = [&now] { return now; };
    auto f = attachFake(*a);
    f->taken = row.answerFor == 0;
    f->in.push_back(joinMsg("slow"));
    a->Tick(0);
    ASSERT_EQ(a->sessions.size(), 1u);
    ASSERT_TRUE(a->sessions[0].joined);
    // What it earned since its last save is kept when it is let go.
    const uint64_t shipID = a->sessions[0].shipID;
    const std::string token = a->sessions[0].token;
    ASSERT_NE(a->world.FindShip(shipID), nullptr);
    a->lm.AwardKillTo(*a->world.FindShip(shipID), 250, 10, "Vega");
    const Nanos joined = now;
    std::optional<Nanos> told;
    std::string why;
    for (uint32_t seq = 1; now - joined < std::max(3 * kLagFor, row.answerFor + 2 * kLagFor) && !told; seq++) {
      now += kSlowTick;
      const Nanos t = now - joined;
      f->shown = std::chrono::nanoseconds(row.shown(t));
      // Taken at the slowest link's rate, so that its answer's own clock keeps it.
      f->takenIn.Bytes = transport::kSlowestLink * static_cast<uint64_t>(t / kSlowTick) / 10;
      f->takenIn.Shown = row.viewEvery > 0 ? static_cast<uint64_t>(t / row.viewEvery) : 0;
      if (t >= row.answerFor) f->taken = true;
      f->behind = std::chrono::nanoseconds(row.behind);
      f->in.push_back(inputMsg(seq, {}));  // never idle
      a->Tick(0);
      for (auto& m : decodeAll(f->out)) {
        if (m.Kind == protocol::ServerReject && m.Reject) {
          told = now - joined;
          why = m.Reject->Reason;
        }
      }
    }
    EXPECT_EQ(told.has_value(), row.letGo) << row.name;
    if (!told) continue;
    EXPECT_EQ(why, kTooSlowText) << row.name;
    EXPECT_GE(*told, kLagFor) << row.name;
    EXPECT_LE(*told, kLagFor + 2 * kSlowSecond) << row.name;
    a->Tick(0);  // the reap: its ship leaves at once, its connection once the refusal had time to go
    EXPECT_TRUE(a->sessions.empty()) << row.name;
    EXPECT_EQ(a->world.FindShip(shipID), nullptr) << row.name;
    ASSERT_TRUE(a->accounts->settle().ok());
    accountStore store = newAccountStore(c.AccountsPath);
    const loadout::PilotSave* saved = store.get(token);
    ASSERT_NE(saved, nullptr) << row.name;
    EXPECT_EQ(saved->Money, 250) << row.name;
    EXPECT_FALSE(closedBy(*a, *f)) << row.name;
    now += kRefusedLinger + kSlowTick;
    a->Tick(0);
    EXPECT_TRUE(closedBy(*a, *f)) << row.name;
  }
}

}  // namespace
}  // namespace server
