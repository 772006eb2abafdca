#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "client/testing_test.h"

namespace client {
namespace {

struct Predict : FakeServer {
  void SetUp() override {
    FakeServer::SetUp();
    join();
  }
  // The arena's view of the own ship, acknowledging ack.
  void own(sim::Vec2 pos, uint32_t ack, bool warped = false) {
    snapshot::World w;
    w.AckSeq = ack;
    w.Ships = {ship(1, pos)};
    w.Ships[0].Warped = warped;
    snapshot(w);
    c->Poll();
  }
};

TEST_F(Predict, KeepsAtMost360PendingInputs) {
  own({2000, 2000}, 0);
  for (int i = 0; i < 361; i++) c->SendInput({}, kDt);
  EXPECT_EQ(ClientPeek::pending(*c), 360u);
  EXPECT_EQ(ClientPeek::pendingFront(*c), 2u);
}

TEST_F(Predict, AcknowledgedInputsAreDroppedTheRestReplayed) {
  own({2000, 2000}, 0);
  for (int i = 0; i < 7; i++) c->SendInput({.Thrust = true}, kDt);
  own({2000, 2000}, 3);  // pending 4..7
  own({2000, 2000}, 5);
  EXPECT_EQ(ClientPeek::pending(*c), 2u);
  EXPECT_EQ(ClientPeek::pendingFront(*c), 6u);
  // Two thrust steps replayed from the arena's position: moving up the screen.
  const sim::Ship& p = *ClientPeek::predShip(*c);
  EXPECT_LT(p.Pos.Y, 2000);
  EXPECT_NEAR(p.Vel.Y, -2 * 600 * kDt, 1e-9);
  own({2000, 2000}, 9);
  EXPECT_EQ(ClientPeek::pending(*c), 0u);
}

TEST_F(Predict, CorrectionsShowAsAnErrorThatDecays) {
  own({2000, 2000}, 0);
  EXPECT_EQ(c->PredictionErrorPx(), 0);  // the first reconciliation shows none
  own({2010, 2000}, 0);
  EXPECT_NEAR(c->PredictionErrorPx(), 10, 1e-9);
  // Shown where it was shown before the snapshot.
  EXPECT_NEAR(c->World().ShipByID(1)->Pos.X, 2000, 1e-9);
  c->SmoothPredicted(0.05);
  EXPECT_NEAR(c->PredictionErrorPx(), 10 / std::numbers::e, 1e-9);
  own({2500, 2000}, 0, true);  // a warp shows no error
  EXPECT_EQ(c->PredictionErrorPx(), 0);
  EXPECT_EQ(c->World().ShipByID(1)->Pos.X, 2500);
}

TEST_F(Predict, ADeadShipStoresNoInputs) {
  snapshot::World w;
  w.Ships = {ship(1, {2000, 2000})};
  w.Ships[0].Alive = false;
  snapshot(w);
  c->Poll();
  c->SendInput({.Thrust = true}, kDt);
  EXPECT_EQ(ClientPeek::pending(*c), 0u);
  // The input was sent anyway (after the join).
  int inputs = 0;
  while (auto m = server->TryRecv()) inputs += protocol::DecodeClient(*m)->Kind == protocol::ClientInput;
  EXPECT_EQ(inputs, 1);
}

TEST(Angles, ShortWayRound) {
  EXPECT_NEAR(std::abs(lerpAngle(3.0, -3.0, 0.5)), std::numbers::pi, 1e-9);
  EXPECT_NEAR(angleDiff(0.1, 2 * std::numbers::pi), 0.1, 1e-12);
  EXPECT_NEAR(angleDiff(-std::numbers::pi, 0), std::numbers::pi, 1e-12);  // (-pi, pi]
}

struct Interp : FakeServer {
  void SetUp() override {
    FakeServer::SetUp();
    join();
    c->SetInterpDelay(std::chrono::milliseconds(100));
  }
  void at(Duration t, snapshot::World w) {
    now = t;
    snapshot(w);
    c->Poll();
  }
};

TEST_F(Interp, DelayFollowsTheArrivalRhythm) {
  struct Case {
    Duration every;
    double want_ms;
  } cases[] = {{std::chrono::nanoseconds(16'666'667), 25}, {std::chrono::milliseconds(150), 150}};
  for (const Case& k : cases) {
    SetUp();
    at(Duration(0), {});
    EXPECT_EQ(ClientPeek::effDelay(*c), std::chrono::milliseconds(100));
    for (int i = 1; i < 60; i++) at(k.every * i, {});
    const double ms = std::chrono::duration<double>(ClientPeek::effDelay(*c)).count() * 1000;
    EXPECT_NEAR(ms, k.want_ms, 0.5);
  }
}

TEST_F(Interp, RemoteShipsBetweenFramesOwnProjectilesAhead) {
  snapshot::World a;
  a.Ships = {ship(1, {0, 0}), ship(5, {100, 100})};
  a.Bullets = {{.ID = 12, .OwnerID = 5, .Pos = {0, 300}}};
  snapshot::World b = a;
  b.Ships[1].Pos = {200, 100};
  b.Ships[1].Angle = 1;
  b.Bullets = {{.ID = 10, .OwnerID = 1, .Vel = {100, 0}},
               {.ID = 11, .OwnerID = 1, .Pos = {0, 50}, .Vel = {100, 0}, .IsMine = true},
               {.ID = 12, .OwnerID = 5, .Pos = {40, 300}}};
  at(std::chrono::milliseconds(0), a);
  at(std::chrono::milliseconds(100), b);
  ClientPeek::setPredShown(*c, {0, 7});
  // Render time 150 - 100 = 50 ms: halfway between the frames.
  now = std::chrono::milliseconds(150);
  c->Interpolate();
  EXPECT_NEAR(c->World().ShipByID(5)->Pos.X, 150, 1e-6);
  EXPECT_NEAR(c->World().Bullets[0].Pos.X, 5, 1e-6);
  EXPECT_NEAR(c->World().Bullets[0].Pos.Y, 7, 1e-9);
  // A quarter of the way (render time 25 ms), where the older frame weighs three times the newer.
  now = std::chrono::milliseconds(125);
  c->Interpolate();
  EXPECT_NEAR(c->World().ShipByID(5)->Pos.X, 125, 1e-6);
  EXPECT_NEAR(c->World().ShipByID(5)->Angle, 0.25, 1e-9);
  EXPECT_NEAR(c->World().Bullets[2].Pos.X, 10, 1e-6);
  // 0.2 s after its snapshot a projectile runs only 0.13 s ahead; a mine takes no offset.
  now = std::chrono::milliseconds(300);
  c->Interpolate();
  EXPECT_NEAR(c->World().Bullets[0].Pos.X, 13, 1e-6);
  EXPECT_NEAR(c->World().Bullets[1].Pos.X, 13, 1e-6);
  EXPECT_EQ(c->World().Bullets[1].Pos.Y, 50);
}

// Projectiles are found by id whatever order a server lists them in; a repeated id takes its
// first entry, as a search of the list from the front would.
TEST_F(Interp, ProjectilesInAnyOrderFindTheirOwnHistory) {
  const std::vector<uint64_t> ids = {40, 7, 90, 7, 3, 55, 12, 200, 1, 91};
  snapshot::World a, b;
  a.Ships = {ship(1, {0, 0})};
  for (size_t i = 0; i < ids.size(); i++) {
    const double x = static_cast<double>(ids[i]) * 10 + static_cast<double>(i);
    a.Bullets.push_back({.ID = ids[i], .OwnerID = 9, .Pos = {x, 0}});
  }
  b = a;
  std::reverse(b.Bullets.begin(), b.Bullets.end());
  for (snapshot::Bullet& p : b.Bullets) p.Pos.Y = 100;
  at(std::chrono::milliseconds(0), a);
  at(std::chrono::milliseconds(100), b);
  now = std::chrono::milliseconds(150);
  c->Interpolate();
  for (const snapshot::Bullet& p : c->World().Bullets) {
    SCOPED_TRACE(p.ID);
    // The first entry of the id in each frame: a from the front, b reversed.
    auto first = [&](const snapshot::World& w) {
      return std::find_if(w.Bullets.begin(), w.Bullets.end(), [&](const auto& q) { return q.ID == p.ID; })->Pos;
    };
    EXPECT_NEAR(p.Pos.X, (first(a).X + first(b).X) / 2, 1e-9);
    EXPECT_NEAR(p.Pos.Y, 50, 1e-9);
  }
}

// Where each projectile lies in the frames is found once per snapshot and pair of frames: as
// the render time passes into the next pair, or a snapshot lists them anew, they follow.
TEST_F(Interp, ProjectilesFollowThePairAndTheSnapshot) {
  auto frame = [](double y, bool reversed) {
    snapshot::World w;
    w.Ships = {ship(1, {0, 0})};
    for (uint64_t id = 1; id <= 4; id++) w.Bullets.push_back({.ID = id, .OwnerID = 9, .Pos = {10.0 * id, y}});
    if (reversed) std::reverse(w.Bullets.begin(), w.Bullets.end());
    return w;
  };
  at(std::chrono::milliseconds(0), frame(0, false));
  at(std::chrono::milliseconds(100), frame(100, true));
  at(std::chrono::milliseconds(200), frame(300, false));
  auto check = [&](double y) {
    for (const snapshot::Bullet& p : c->World().Bullets) {
      EXPECT_NEAR(p.Pos.X, 10.0 * static_cast<double>(p.ID), 1e-9);
      EXPECT_NEAR(p.Pos.Y, y, 1e-9) << p.ID;
    }
  };
  now = std::chrono::milliseconds(150);  // render time 50: between the first two
  c->Interpolate();
  check(50);
  now = std::chrono::milliseconds(250);  // 150: between the last two
  c->Interpolate();
  check(200);
  at(std::chrono::milliseconds(300), frame(500, true));  // a new snapshot, listed the other way
  now = std::chrono::milliseconds(350);
  c->Interpolate();
  check(400);
}

// The play screen names the projectiles it may draw; until the next snapshot only those move.
TEST_F(Interp, OnlyTheNamedProjectilesMoveUntilTheNextSnapshot) {
  snapshot::World w;
  w.Ships = {ship(1, {0, 0})};
  w.Bullets = {{.ID = 1, .OwnerID = 9}, {.ID = 2, .OwnerID = 9}, {.ID = 3, .OwnerID = 1, .Vel = {100, 0}}};
  at(std::chrono::milliseconds(0), w);
  for (snapshot::Bullet& p : w.Bullets) p.Pos.Y = 100;
  at(std::chrono::milliseconds(100), w);
  const uint32_t named[] = {1, 7};  // an index past the end is skipped
  c->InterpolateOnly(c->Snapshots(), named);
  now = std::chrono::milliseconds(150);
  c->Interpolate();
  const std::vector<snapshot::Bullet>& b = c->World().Bullets;
  EXPECT_EQ(b[0].Pos.Y, 100);  // as the snapshot has it
  EXPECT_NEAR(b[1].Pos.Y, 50, 1e-9);
  EXPECT_EQ(b[2].Pos.X, 0);  // the own one is not run ahead either
  at(std::chrono::milliseconds(200), w);  // a new snapshot: all move again
  now = std::chrono::milliseconds(250);
  c->Interpolate();
  EXPECT_NEAR(b[0].Pos.Y, 100, 1e-9);
  EXPECT_NEAR(b[2].Pos.X, 5, 1e-6);
}

// A flood's projectiles are kept for the few frames the render time can still reach, whether or
// not the updates between its snapshots interpolate, and their memory goes with them.
TEST_F(Interp, HistoryKeepsProjectilesOfTheFramesItStillNeeds) {
  snapshot::World w;
  w.Ships = {ship(1, {0, 0})};
  w.Bullets.resize(1000);
  for (size_t i = 0; i < w.Bullets.size(); i++) w.Bullets[i] = {.ID = i + 1, .OwnerID = 5};
  for (const bool interpolating : {false, true}) {
    SCOPED_TRACE(interpolating);
    SetUp();
    for (int i = 0; i < static_cast<int>(kHistoryFrames); i++) {
      at(std::chrono::milliseconds(50) * i, w);
      if (interpolating) c->Interpolate();
    }
    // 100 ms behind at 50 ms a frame: the pair is two frames back, and one more is kept.
    EXPECT_LE(ClientPeek::historyBulletRoom(*c), 6 * w.Bullets.size());
  }
}

TEST_F(Interp, WarpedShipsSnapAndNoDelayMeansNoInterpolation) {
  snapshot::World a;
  a.Ships = {ship(5, {100, 100})};
  snapshot::World b = a;
  b.Ships[0].Pos = {3000, 100};
  b.Ships[0].Warped = true;
  at(std::chrono::milliseconds(0), a);
  at(std::chrono::milliseconds(100), b);
  now = std::chrono::milliseconds(150);
  EXPECT_TRUE(c->SnappingWarp(5));
  c->Interpolate();
  EXPECT_EQ(c->World().ShipByID(5)->Pos.X, 3000);

  c->SetInterpDelay(Duration(0));
  b.Ships[0].Warped = false;
  b.Ships[0].Pos = {400, 100};
  at(std::chrono::milliseconds(200), b);
  c->Interpolate();
  EXPECT_EQ(c->World().ShipByID(5)->Pos.X, 400);
}

}  // namespace
}  // namespace client
