// A pilot flies in one game at a time: a second join on its token is turned away, with words
// that say whether the host still hears from the game that flies it.
#include <gtest/gtest.h>

#include <functional>

#include "server/join_refusal.h"
#include "server/testing.h"

namespace server {
namespace {

using namespace testing;

// An arena with an account store, on a clock the test moves, and one remote pilot joined on it.
struct flownPilot {
  TempDir dir;
  std::string path = dir.path + "/host-accounts.json";
  std::unique_ptr<Arena> a;
  Nanos now = 0;
  std::shared_ptr<fakeWire> first;
  std::string token;
  uint64_t shipID = 0;

  flownPilot() {
    Config c = baseConfig();
    c.AccountsPath = path;
    a = build(c);
    a->clock = [this] { return now; };
    first = attachFake(*a);
    first->taken = true;  // its system took its join answer at once
    first->in.push_back(joinMsg("Ann"));
    a->Tick(0);
    EXPECT_EQ(a->sessions.size(), 1u);
    if (a->sessions.empty()) return;
    token = a->sessions[0].token;
    shipID = a->sessions[0].shipID;
    a->lm.AwardKillTo(*a->world.FindShip(shipID), 300, 10, "Vega");
    (void)decodeAll(first->out);
  }
  // A second game's join on the pilot, read by the arena's phases as given; what it was told.
  std::vector<protocol::ServerMsg> secondJoin(const std::function<void()>& read) {
    auto w = attachFake(*a);
    w->in.push_back(joinMsg("Ann", token));
    read();
    return decodeAll(w->out);
  }
};

// The game in flight is heard from all the time, and the second game is told to close it; one
// that has gone silent (frozen, or its link lost) is let go by the host by itself, and the second
// game is told so, at once in both cases.
TEST(Flying, TheRefusalSaysWhetherTheHostStillHearsFromTheGameThatFliesThePilot) {
  const struct {
    const char* name;
    Nanos silentFor;  // since the flying game's last message
    std::string_view reason;
  } rows[] = {
      {"heard from just now", 0, kPilotFlyingReason},
      {"heard from just within the bound", kSilentAfter - 1, kPilotFlyingReason},
      {"silent for the bound", kSilentAfter, kPilotSilentReason},
      {"silent for long", 10 * kSilentAfter, kPilotSilentReason},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    flownPilot p;
    ASSERT_TRUE(p.a);
    p.now += kSilentAfter;
    p.first->in.push_back(inputMsg(1, {}));
    p.a->Tick(0);
    const size_t ships = p.a->world.Ships.size();
    p.now += row.silentFor;
    auto got = p.secondJoin([&] { p.a->Tick(0); });
    ASSERT_EQ(got.size(), 1u);
    ASSERT_EQ(got[0].Kind, protocol::ServerReject);
    EXPECT_EQ(got[0].Reject->Reason, row.reason);
    EXPECT_EQ(p.a->world.Ships.size(), ships);
    EXPECT_NE(p.a->world.FindShip(p.shipID), nullptr);
  }
}

// A game that is closing (its connection gone, or marked to close by a failed send) still flies
// its pilot until the reap after that removes it, saving its pilot first: a second game let in
// meanwhile would fly a copy, and the two saves would overwrite each other. It is told that the
// host is still saving the last game, never to close a game that no longer runs; once saved, the
// pilot joins.
TEST(Flying, AGameThatIsClosingStillFliesItsPilotUntilItIsSaved) {
  const struct {
    const char* name;
    std::function<void(flownPilot&)> close;
  } rows[] = {
      {"its connection closed (the game was killed)", [](flownPilot& p) { p.first->closed = true; }},
      {"marked to close by a failed send",
       [](flownPilot& p) {
         p.first->failReliable = true;
         p.first->in.push_back(cmdMsg({.Kind = 14, .Benched = true}));  // answered with a reliable result
         p.a->Tick(0);
         ASSERT_FALSE(p.a->sessions.empty());
         ASSERT_TRUE(p.a->sessions[0].closePending) << "the failed send marks the session";
       }},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    flownPilot p;
    ASSERT_TRUE(p.a);
    p.first->in.push_back(inputMsg(1, {}));  // heard from just now
    p.a->Tick(0);
    row.close(p);
    const size_t ships = p.a->world.Ships.size();

    // Read in the receive pass before the next reap.
    auto got = p.secondJoin([&] {
      p.a->adoptNewConns();
      p.a->receive();
    });
    ASSERT_EQ(got.size(), 1u) << "the second game was let in";
    ASSERT_EQ(got[0].Kind, protocol::ServerReject);
    EXPECT_EQ(got[0].Reject->Reason, kPilotClosingReason);
    EXPECT_EQ(p.a->world.Ships.size(), ships);

    p.a->Tick(0);  // the reap: the first game's pilot is saved and its ship removed
    EXPECT_EQ(p.a->world.FindShip(p.shipID), nullptr);
    ASSERT_TRUE(p.a->accounts->settle().ok());
    accountStore store = newAccountStore(p.path);
    const loadout::PilotSave* saved = store.get(p.token);
    ASSERT_NE(saved, nullptr);
    EXPECT_EQ(saved->Money, 300);
    auto again = p.secondJoin([&] { p.a->Tick(0); });
    ASSERT_FALSE(again.empty());
    EXPECT_EQ(again[0].Kind, protocol::ServerJoinAck);
  }
}

}  // namespace
}  // namespace server
