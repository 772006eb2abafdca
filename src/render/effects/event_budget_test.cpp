// A flood of events reaches the play screen through a real client: one refresh reacts to every
// kill, and to its budget of the rest at most, the newest.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>

#include "client/testing_test.h"
#include "render/effects/event_budget.h"
#include "render/hud/hud_fixture_test.h"
#include "sound/sfx_testing.h"

namespace render {
namespace {

// Shots that each sound, and kills, sent in snapshots a host could send (each up to its bound):
// one refresh sounds the newest of the shots in what the kills leave of the budget, and at least
// its share however many kills come with them; every kill is reacted to, in order.
TEST(EventBudget, ARefreshSoundsTheNewestBesidesEveryKill) {
  struct Case {
    const char* name;
    size_t shots, kills;  // a snapshot, in each of three
    size_t sounds;
  } cases[] = {
      {"a kill among many shots", 3000, 1, kEventBudget - 3},
      {"more kills than the budget", 3000, 4000, kOtherEventShare},
      {"a snapshot at its bound, half kills", 8192, 8192, kOtherEventShare},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    auto [clientEnd, serverEnd] = transport::NewPipe();
    auto made = client::New(std::move(clientEnd), "Ace");
    ASSERT_TRUE(made.ok());
    std::unique_ptr<client::Client> cl = std::move(*made);  // outlives the game, which never frees it
    auto send = [&](const protocol::ServerMsg& m) {
      auto b = protocol::EncodeServerFor(m, true);
      ASSERT_TRUE(b.ok());
      ASSERT_TRUE(serverEnd->SendReliable(*b).ok());
    };
    send({.Kind = protocol::ServerJoinAck,
          .JoinAck = std::make_shared<protocol::JoinAck>(client::FakeServer::ack())});
    cl->Poll();
    ASSERT_TRUE(cl->Ready());

    hudtest::Scene s;
    s.addShip(1, "Ace");
    std::vector<sound::playedSound> played;
    s.g.muted = false;
    s.g.sfx = sound::newFakeSFX(&played);
    s.g.cl = cl.get();
    // Each snapshot's shots a level of their own, its kills first, each of a victim of its own.
    int victim = 0;
    for (int64_t level = 1; level <= 3; level++) {
      snapshot::World w;
      w.Tick = static_cast<uint64_t>(level);
      for (size_t i = 0; i < k.kills; i++) {
        w.Events.push_back({.Type = sim::EventKill, .Killer = "Ace", .Victim = "B" + std::to_string(++victim)});
      }
      w.Events.insert(w.Events.end(), k.shots, sim::Event{.Type = sim::EventFire, .Pos = {1000, 800}, .Level = level});
      send({.Kind = protocol::ServerSnapshot, .Snapshot = std::make_shared<snapshot::World>(w)});
    }
    // Thousands of events make a snapshot long enough for the decoder's thread: all three are
    // in, with every event of each, once the newest is shown.
    const auto start = std::chrono::steady_clock::now();
    for (cl->Poll(); cl->World().Tick < 3 && std::chrono::steady_clock::now() - start < std::chrono::seconds(10); cl->Poll()) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_EQ(cl->World().Tick, 3u) << cl->RefusedSnapshots();
    s.g.processEvents();

    ASSERT_EQ(played.size(), k.sounds);  // kills make no sound
    for (const sound::playedSound& p : played) ASSERT_EQ(p.name, "shootLvl[3]");  // the newest
    // The feed ends with the newest kills, and the reward flash is the last one's.
    const size_t lines = std::min(k.kills * 3, Game::kFeedLines);
    ASSERT_EQ(s.g.killFeed.size(), lines);
    EXPECT_EQ(s.g.killFeed.back().text, "You destroyed B" + std::to_string(victim));
    EXPECT_EQ(s.g.killFeed.front().text, "You destroyed B" + std::to_string(victim - static_cast<int>(lines) + 1));
    EXPECT_EQ(s.g.gainTimer, 5);
    // What was let go is not reacted to later either.
    s.g.processEvents();
    EXPECT_EQ(played.size(), k.sounds);
  }
}

}  // namespace
}  // namespace render
