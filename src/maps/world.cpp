#include "maps/world.h"

namespace maps {

sim::World BuildWorld(const Map& m, int64_t seed) {
  sim::World w;
  // Asteroids are obstacles for collisions and are listed on their own as well; walls first.
  w.Obstacles.reserve(m.Obstacles.size() + m.Asteroids.size());
  w.Obstacles.insert(w.Obstacles.end(), m.Obstacles.begin(), m.Obstacles.end());
  w.Obstacles.insert(w.Obstacles.end(), m.Asteroids.begin(), m.Asteroids.end());
  w.Rng.emplace(seed);
  w.Width = m.WidthPx;
  w.Height = m.HeightPx;
  w.Wall = kWorldWall;
  w.Bounce = kWorldBounce;
  w.Asteroids = m.Asteroids;
  w.SafeZones = m.SafeZones;
  w.HillZones = m.HillZones;
  w.SpawnPoints = m.Spawns;
  w.Wormholes = m.Wormholes;
  w.BuildObstacleIndex();
  w.BuildSafeIndex();
  w.BuildNavGrid();
  return w;
}

}  // namespace maps
