// Projectiles that the view reaches by drifting within one pick, with no new pick: one that comes
// into the trail zone keeps a trail, and one that comes into view is drawn, whichever way the view
// moved.
#include <gtest/gtest.h>

#include <vector>

#include "render/projectile_fixture_test.h"

namespace render {
namespace {

using platform::CallOp;

// Flooded, two fewer than the trail budget lie in view, and with the three beyond it the trails are
// ranked: the one the drift reaches still has room, ahead of one farther out. Drawing a flood keeps
// to what was in view when it was picked.
TEST(ProjectileDrift, WhatTheViewDriftsOntoHasItsTrailAndIsDrawn) {
  const struct {
    const char* name;
    double ux, uy;  // the way the view drifts, and where the projectiles lie beyond it
    bool flood;
  } rows[] = {{"right", 1, 0, false}, {"left", -1, 0, false},         {"down", 0, 1, false},
              {"up", 0, -1, false},   {"right, flooded", 1, 0, true}, {"up, flooded", 0, -1, true}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    projtest::Remote r(row.flood ? kTrailBudget - 2 : 0);
    r.snapshot(1);
    r.frame();
    const Game& g = *r.g;
    // A point e beyond the view's edge on the drift's side, level with the view's middle.
    auto beyond = [&](double e) {
      const double x = row.ux > 0 ? g.camX + g.viewW + e : row.ux < 0 ? g.camX - e : g.camX + g.viewW / 2;
      const double y = row.uy > 0 ? g.camY + g.viewH + e : row.uy < 0 ? g.camY - e : g.camY + g.viewH / 2;
      return sim::Vec2{x, y};
    };
    // Just short of where the drift brings them into the trail zone, and into view.
    constexpr uint64_t kTrailed = 1, kDrawn = 2;
    const double far = kBulletTrailMargin + kPickDrift - 1;
    std::vector<snapshot::Bullet> ours = {{.ID = kTrailed, .OwnerID = 2, .Pos = beyond(far)},
                                          {.ID = kDrawn, .OwnerID = 2, .Pos = beyond(40 + kPickDrift - 1)}};
    if (row.flood) ours.push_back({.ID = 3, .OwnerID = 2, .Pos = {g.camX - far, g.camY - far}});
    r.w.Bullets.insert(r.w.Bullets.begin(), ours.begin(), ours.end());
    r.snapshot(2);
    r.rec.Reset();
    r.frame();
    ASSERT_EQ(g.trailOf(kTrailed), nullptr);
    if (row.flood) {
      EXPECT_EQ(g.projPick.trails.size(), kTrailBudget);  // ranked
    } else {
      ASSERT_TRUE(r.rec.Calls().empty()) << r.rec.Log();
    }
    const uint64_t picks = g.projPicks;
    for (int k = 0; k < 2; k++) {  // two positions make a trail
      r.rec.Reset();
      r.frame(row.ux * kPickDrift, row.uy * kPickDrift);
    }
    ASSERT_EQ(g.projPicks, picks) << "the drift picked again";
    const bulletTrail* t = g.trailOf(kTrailed);
    EXPECT_TRUE(t != nullptr && t->n >= 2) << "no trail";
    if (row.flood) continue;
    size_t drawn = 0;
    for (const platform::Call& c : r.rec.Calls()) drawn += c.Op == CallOp::DrawImage ? 1 : 0;
    EXPECT_GT(drawn, 0u) << r.rec.Log();
  }
}

}  // namespace
}  // namespace render
