// A flood of projectiles in view: the nearest within the budget are drawn as always, the next
// ones as points, the rest not at all; a screen within the budget is drawn in full.
#include <gtest/gtest.h>

#include "client/client.h"
#include "protocol/messages_wire.h"
#include "render/hud/hud_fixture_test.h"
#include "transport/pipe.h"

namespace render {
namespace {

using platform::CallOp;

struct Flood : hudtest::Scene {
  Flood() {
    addShip(1, "Ace").Pos = {2000, 1500};
    g.updateCamera();  // the view: (1360, 1140) to (2640, 1860)
  }
  // n plain projectiles on a grid over the view, the one at index far at its corner.
  void fill(size_t n, double spread = 600) {
    w.Bullets.clear();
    for (size_t i = 0; i < n; i++) {
      snapshot::Bullet b;
      b.ID = 100 + i;
      b.Level = 1;
      b.Vel = {300, 0};
      b.Pos = {2000 + spread * (static_cast<double>(i % 97) / 48 - 1), 1500 + 0.55 * spread * (static_cast<double>(i % 89) / 44 - 1)};
      w.Bullets.push_back(b);
    }
  }
  size_t drawn(CallOp op) {
    draw([&](auto& d) { g.drawProjectiles(d); });
    return calls(op).size();
  }
};

TEST(ProjectileBudget, AScreenWithinTheBudgetIsDrawnInFull) {
  Flood f;
  f.fill(kProjectileBudget);
  // Far more outside the view do not count.
  for (size_t i = 0; i < 50000; i++) {
    snapshot::Bullet b;
    b.ID = 10000 + i;
    b.Pos = {100, 100};
    f.w.Bullets.push_back(b);
  }
  EXPECT_EQ(f.drawn(CallOp::DrawImage), 2 * kProjectileBudget);  // a glow and a head each
  EXPECT_EQ(f.drawn(CallOp::FillRect), 0u);
}

TEST(ProjectileBudget, AFloodDrawsTheNearestInFullAndTheNextAsPoints) {
  Flood f;
  f.fill(100000);
  EXPECT_EQ(f.drawn(CallOp::DrawImage), 2 * kProjectileBudget);
  EXPECT_EQ(f.calls(CallOp::FillRect).size(), kProjectilePointBudget);
  // The budget's one past: the farthest from the view's centre is the one left a point.
  Flood g;
  g.fill(kProjectileBudget);
  snapshot::Bullet corner = g.w.Bullets[0];
  corner.ID = 1;
  corner.Pos = {1370, 1150};
  g.w.Bullets.insert(g.w.Bullets.begin(), corner);
  EXPECT_EQ(g.drawn(CallOp::DrawImage), 2 * kProjectileBudget);
  const auto points = g.calls(CallOp::FillRect);
  ASSERT_EQ(points.size(), 1u);
  EXPECT_EQ(points[0].Args[0], 10);  // 1370 - 1360
  EXPECT_EQ(points[0].Args[1], 10);
}

TEST(ProjectileBudget, TrailsAreKeptForTheProjectilesInViewFirst) {
  Flood f;
  f.fill(kProjectileBudget);
  // More beyond the view's edge than the trail budget leaves room for.
  for (size_t i = 0; i < 3 * kTrailBudget; i++) {
    snapshot::Bullet b;
    b.ID = 10000 + i;
    b.Pos = {2000, 1140 - 50 - static_cast<double>(i % 300)};  // above the view, within the margin
    f.w.Bullets.push_back(b);
  }
  f.g.updateBulletTrails();
  EXPECT_EQ(f.g.bulletTrails.size(), kTrailBudget);
  for (size_t i = 0; i < kProjectileBudget; i++) EXPECT_NE(f.g.trailOf(f.w.Bullets[i].ID), nullptr) << i;
}

// With a client the budgets are chosen once per snapshot, however many updates and frames show
// it.
TEST(ProjectileBudget, IsChosenOncePerSnapshot) {
  platform::Recorder rec;
  platform::ScopedRenderer scope{&rec};
  const platform::Image screen = platform::NewImage(1280, 720);
  auto [a, server] = transport::NewPipe();
  auto made = client::New(std::move(a), "You");
  ASSERT_TRUE(made.ok());
  client::Client& cl = **made;
  auto send = [&](const protocol::ServerMsg& m) {
    auto b = protocol::EncodeServerFor(m, false);
    ASSERT_TRUE(b.ok());
    ASSERT_TRUE(server->SendReliable(*b).ok());
  };
  protocol::JoinAck ack;
  ack.ShipID = 1;
  ack.Map.Width = ack.Map.Height = 4000;
  ack.Map.Wall = 16;
  ack.Map.Bounce = 0.5;
  send({.Kind = protocol::ServerJoinAck, .JoinAck = std::make_shared<protocol::JoinAck>(ack)});
  cl.Poll();
  ASSERT_TRUE(cl.Ready());
  auto g = Game::New(&cl, nullptr);
  g->muted = true;
  snapshot::World w;
  w.Ships.resize(1);
  w.Ships[0].ID = 1;
  w.Ships[0].Alive = true;
  w.Ships[0].Pos = {2000, 2000};
  for (uint64_t i = 0; i < 3 * kProjectileBudget; i++) {
    w.Bullets.push_back({.ID = 10 + i, .OwnerID = 2, .Pos = {1500 + static_cast<double>(i % 1000), 1800 + static_cast<double>(i % 400)}});
  }
  for (uint64_t tick = 1; tick <= 2; tick++) {
    w.Tick = tick;
    send({.Kind = protocol::ServerSnapshot, .Snapshot = std::make_shared<snapshot::World>(w)});
    for (int k = 0; k < 3; k++) {
      g->refresh();
      g->updateCamera();
      g->updateBulletTrails();
      g->drawProjectiles(screen);
    }
    EXPECT_EQ(g->projPicks, tick);
  }
  EXPECT_EQ(g->projPick.full.size(), kProjectileBudget);
  EXPECT_EQ(g->projPick.points.size(), 2 * kProjectileBudget);
}

}  // namespace
}  // namespace render
