// The world's side of navigation: the grid is built once with the world and shared by every
// bot's path search.
#include <memory>

#include "sim/nav.h"
#include "sim/world.h"

namespace sim {

void World::BuildNavGrid() {
  nav = std::make_shared<navGrid>(
      newNavGrid(Width, Height, Wall, [this](Vec2 p, double m) { return insideAnyObstacle(p, m); }));
}

std::vector<Vec2> World::FindPath(Vec2 from, Vec2 to) {
  if (!nav) return {};
  return nav->findPath(from, to);
}

}  // namespace sim
