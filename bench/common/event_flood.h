// The events of a flood: one snapshot's worth of events that make sounds and effects (ship and
// bomb explosions, bomb blasts, hits, kills, shots, warp-ins), spread over 1,000 x 600 px around
// a point, as a hostile server may send them in every snapshot. Header-only, for bench programs.
#pragma once

#include <vector>

#include "sim/event.h"

namespace benchflood {

// count events around c; round varies their places and kinds from one snapshot to the next.
inline std::vector<sim::Event> FloodEvents(sim::Vec2 c, int count, int round) {
  std::vector<sim::Event> out;
  for (int i = 0; i < count; i++) {
    const int j = i + round * count;
    sim::Event e;
    e.Pos = {c.X - 500 + static_cast<double>((j * 37) % 1000), c.Y - 300 + static_cast<double>((j * 53) % 600)};
    e.Vel = {static_cast<double>((j * 29) % 400) - 200, static_cast<double>((j * 17) % 400) - 200};
    e.Level = 1 + j % 3;
    switch (j % 8) {
      case 0: e.Type = sim::EventExplode; break;
      case 1: e.Type = sim::EventExplode, e.IsBomb = true, e.BombDir = {0.6, 0.8}; break;
      case 2: e.Type = sim::EventBombBlast, e.Radius = 120; break;
      case 3: e.Type = sim::EventHit; break;
      case 4: e.Type = sim::EventHit, e.LowHealth = true; break;
      case 5: e.Type = sim::EventKill, e.Killer = "Raider", e.Victim = "Drone"; break;
      case 6: e.Type = sim::EventFire; break;
      default: e.Type = sim::EventSpawn; break;
    }
    out.push_back(e);
  }
  return out;
}

}  // namespace benchflood
