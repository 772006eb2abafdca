// The busy play scene of the screen benchmarks: 32 ships and 500 projectiles around the camera,
// with a few ticks of trails, shown through the game's snapshot pointer.
#pragma once

#include <string>

#include "render/game.h"
#include "snapshot/world.h"

namespace benchmatch {

// 32 ships and 500 projectiles of every kind around the camera, all on screen.
inline void FillBusy(render::Game& g, snapshot::World& w) {
  w = *g.snap;
  const sim::Vec2 c = g.playerShip() ? g.playerShip()->Pos : sim::Vec2{1000, 1000};
  const char* hulls[] = {"warbird", "javelin", "spider", "leviathan", "terrier", "weasel", "lancaster", "shark"};
  w.Ships.resize(32);
  for (size_t i = 0; i < w.Ships.size(); i++) {
    snapshot::Ship& s = w.Ships[i];
    s.ID = 1000 + i;
    s.Alive = true;
    s.HullType = hulls[i % 8];
    s.Pilot = "pilot" + std::to_string(i);
    s.Stats.Radius = 14;
    s.Freq = static_cast<int64_t>(i % 4);
    s.Angle = 0.3 * static_cast<double>(i);
    s.Control.Thrust = i % 2 == 0;
    s.Pos = {c.X - 560 + 140 * static_cast<double>(i % 8), c.Y - 280 + 140 * static_cast<double>(i / 8)};
  }
  w.Ships[0].ID = g.playerID;
  w.Bullets.resize(500);
  for (size_t i = 0; i < w.Bullets.size(); i++) {
    snapshot::Bullet& b = w.Bullets[i];
    b.ID = 5000 + i;
    b.Level = static_cast<int64_t>(i % 3 + 1);
    b.IsBomb = i % 10 == 0;
    b.IsMine = i % 10 == 1;
    b.IsShrapnel = i % 10 == 2;
    b.Pos = {c.X - 600 + static_cast<double>((i * 37) % 1200), c.Y - 330 + static_cast<double>((i * 53) % 660)};
    b.Vel = {900, 300};
  }
  w.Reindex();
  g.snap = &w;
  for (int k = 0; k < 16; k++) {
    for (auto& b : w.Bullets) b.Pos.X += 7;
    g.updateBulletTrails();
  }
  g.updateThrustTimers();
}

}  // namespace benchmatch
