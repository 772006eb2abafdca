// A flood of events reaches the play screen through a real client: one refresh reacts to its
// budget at most, the kills first and then the newest of the rest.
#include <gtest/gtest.h>

#include "client/testing_test.h"
#include "render/effects/event_budget.h"
#include "render/hud/hud_fixture_test.h"
#include "sound/sfx_testing.h"

namespace render {
namespace {

TEST(EventBudget, ARefreshReactsToItsBudgetKillsFirstThenTheNewest) {
  auto [clientEnd, serverEnd] = transport::NewPipe();
  auto made = client::New(std::move(clientEnd), "Ace");
  ASSERT_TRUE(made.ok());
  std::unique_ptr<client::Client> cl = std::move(*made);  // outlives the game, which never frees it
  auto send = [&](const protocol::ServerMsg& m) {
    auto b = protocol::EncodeServerFor(m, false);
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
  // Three snapshots of 3,000 shots at the own ship, each a level of its own, and one kill in the
  // oldest: more than a refresh reacts to, though each is one a host could send.
  constexpr size_t kEach = 3000;
  for (int64_t level = 1; level <= 3; level++) {
    snapshot::World w;
    w.Tick = static_cast<uint64_t>(level);
    w.Events.assign(kEach, sim::Event{.Type = sim::EventFire, .Pos = {1000, 800}, .Level = level});
    if (level == 1) w.Events[0] = {.Type = sim::EventKill, .Killer = "Ace", .Victim = "Bot"};
    send({.Kind = protocol::ServerSnapshot, .Snapshot = std::make_shared<snapshot::World>(w)});
  }
  cl->Poll();
  s.g.processEvents();

  ASSERT_EQ(played.size(), kEventBudget - 1);  // the kill makes no sound
  for (const sound::playedSound& p : played) ASSERT_EQ(p.name, "shootLvl[3]");  // the newest
  ASSERT_EQ(s.g.killFeed.size(), 1u);
  EXPECT_EQ(s.g.killFeed[0].text, "You destroyed Bot");
  // What was let go is not reacted to later either.
  s.g.processEvents();
  EXPECT_EQ(played.size(), kEventBudget - 1);
}

}  // namespace
}  // namespace render
