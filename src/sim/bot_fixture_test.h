// Small arenas and ships for the bot tests.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "sim/world.h"

namespace sim::bottest {

constexpr double kDt = 1.0 / 120;

// An arena with the usual 24 px border, its indexes and its navigation grid.
inline World arena(double width, double height, std::vector<Rect> obstacles = {}, std::vector<Rect> safe = {}) {
  World w;
  w.Width = width;
  w.Height = height;
  w.Wall = 24;
  w.Bounce = 0.8;
  w.Obstacles = std::move(obstacles);
  w.SafeZones = std::move(safe);
  w.BuildObstacleIndex();
  w.BuildSafeIndex();
  w.BuildNavGrid();
  return w;
}

// A plain fighter: round numbers so expectations read as arithmetic.
inline ShipStats fighterStats() {
  ShipStats st;
  st.MaxThrust = 400;
  st.MaxSpeed = 450;
  st.RotationSpeed = 4;
  st.Radius = 14;
  st.MaxEnergy = 1000;
  st.Recharge = 400;
  st.BulletFireEnergy = 20;
  st.BulletSpeed = 900;
  st.BulletLife = 1;
  st.FireCooldown = 0.25;
  return st;
}

inline Ship& addBot(World& w, Vec2 pos, double angle = 0, int64_t freq = -1) {
  Ship s;
  s.Pilot = "bot" + std::to_string(w.Ships.size() + 1);
  s.Pos = pos;
  s.Angle = angle;
  s.Stats = fighterStats();
  s.Energy = s.Stats.MaxEnergy;
  s.Alive = true;
  s.IsBot = true;
  s.Freq = freq;
  s.BulletDamageLevel = 100;
  s.BombDamageLevel = 300;
  return w.AddShip(std::move(s));
}

inline Bullet bulletAt(Vec2 pos, Vec2 vel, Ship* owner = nullptr) {
  Bullet b;
  b.Pos = pos;
  b.Vel = vel;
  b.Life = 2;
  b.Level = 1;
  b.Owner = owner;
  return b;
}

}  // namespace sim::bottest
