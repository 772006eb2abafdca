// A flood of projectiles in view: the nearest within the budget are drawn as always, the next
// ones as points, the rest not at all; a screen within the budget is drawn in full.
#include <gtest/gtest.h>

#include <algorithm>

#include "render/hud/hud_fixture_test.h"
#include "render/projectile_fixture_test.h"

namespace render {
namespace {

using platform::CallOp;
using projtest::Remote;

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

// At a spawn in the arena's corner the view stops at the edges: its centre (640, 360) lies far
// from the ship at (100, 100). Flooded, the projectiles on the ship are drawn in full and keep
// their trails; the view's centre decides only in the free camera or without a ship.
TEST(ProjectileBudget, AFloodIsPickedAroundTheShipTheViewFollows) {
  const struct {
    const char* name;
    bool ship, freeCam, aroundShip;
  } rows[] = {
      {"flying", true, false, true},
      {"free camera", true, true, false},
      {"no ship", false, false, false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    hudtest::Scene s;
    if (row.ship) s.addShip(1, "Ace").Pos = {100, 100};
    s.g.freeCam = row.freeCam;
    s.g.camFreeX = s.g.camFreeY = 100;
    s.g.updateCamera();
    ASSERT_EQ(s.g.camX, 0);
    ASSERT_EQ(s.g.camY, 0);
    // Ten on the ship, then a grid of 10,000 over the view: more than both budgets.
    for (uint64_t i = 0; i < 10; i++) {
      s.w.Bullets.push_back({.ID = 1 + i, .Pos = {98 + static_cast<double>(i % 5), 99 + static_cast<double>(i / 5)}, .Level = 1});
    }
    for (uint64_t i = 0; i < 10000; i++) {
      s.w.Bullets.push_back({.ID = 100 + i,
                             .Pos = {12.8 * (static_cast<double>(i % 100) + 0.5), 7.2 * (static_cast<double>(i / 100) + 0.5)},
                             .Level = 1});
    }
    s.draw([&](auto& d) { s.g.drawProjectiles(d); });
    const projectilePick& p = s.g.projPick;
    ASSERT_TRUE(p.budgeted);
    for (uint32_t i = 0; i < 10; i++) {
      EXPECT_EQ(std::binary_search(p.full.begin(), p.full.end(), i), row.aroundShip) << i;
      EXPECT_EQ(std::binary_search(p.trails.begin(), p.trails.end(), i), row.aroundShip) << i;
    }
  }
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
  Remote r;
  for (uint64_t tick = 1; tick <= 2; tick++) {
    r.snapshot(tick);
    for (int k = 0; k < 3; k++) r.frame();
    EXPECT_EQ(r.g->projPicks, tick);
  }
  EXPECT_EQ(r.g->projPick.full.size(), kProjectileBudget);
  EXPECT_EQ(r.g->projPick.points.size(), 2 * kProjectileBudget);
}

// Within one snapshot a view that moves up to kPickDrift along each axis keeps its pick; past
// it, along either axis and either way, the next frame picks again, once.
TEST(ProjectileBudget, AMovingViewPicksAgainOnlyPastTheDrift) {
  const struct {
    const char* name;
    double dx, dy;
    uint64_t again;
  } rows[] = {
      {"across, within", kPickDrift, 0, 0},
      {"across, past", kPickDrift + 1, 0, 1},
      {"back across, past", -kPickDrift - 1, 0, 1},
      {"down, within", 0, kPickDrift, 0},
      {"up, past", 0, -kPickDrift - 1, 1},
      {"both, within", -kPickDrift, kPickDrift, 0},
  };
  Remote r(100);
  uint64_t tick = 0;
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    r.snapshot(++tick);
    r.frame();
    const uint64_t picked = r.g->projPicks;
    const double camX = r.g->camX, camY = r.g->camY;
    for (int k = 0; k < 3; k++) r.frame(row.dx, row.dy);
    EXPECT_EQ(r.g->projPicks - picked, row.again);
    // The pick holds for where the view was when it was made.
    EXPECT_EQ(r.g->projPick.camX, camX + (row.again ? row.dx : 0));
    EXPECT_EQ(r.g->projPick.camY, camY + (row.again ? row.dy : 0));
  }
}

}  // namespace
}  // namespace render
