// Small worlds and ships for the simulation tests.
#pragma once

#include <memory>

#include "sim/world.h"

namespace sim::testing {

constexpr double kDt = 1.0 / 120;

// An open 2000 x 2000 arena with the usual border, no generator unless seeded.
inline World openWorld() {
  World w;
  w.Width = 2000;
  w.Height = 2000;
  w.Wall = 24;
  w.Bounce = 0.8;
  w.BuildObstacleIndex();
  return w;
}

// A plain hull: round numbers so expectations read as arithmetic.
inline ShipStats plainStats() {
  ShipStats st;
  st.MaxThrust = 120;
  st.MaxSpeed = 240;
  st.RotationSpeed = 3;
  st.Radius = 10;
  st.MaxEnergy = 1000;
  st.Recharge = 120;            // 12 energy/s
  st.AfterburnerEnergy = 1200;  // 120 energy/s: 1 per step
  st.BulletFireEnergy = 20;
  st.BulletSpeed = 600;
  st.BulletLife = 2;
  st.FireCooldown = 0.25;
  return st;
}

inline Ship plainShip(Vec2 pos = {1000, 1000}) {
  Ship s;
  s.Pilot = "pilot";
  s.Pos = pos;
  s.Stats = plainStats();
  s.Energy = 500;
  s.Alive = true;
  s.Freq = -1;  // no team: nobody is an ally unless a test says so
  return s;
}

}  // namespace sim::testing
