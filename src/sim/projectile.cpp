#include "sim/world.h"

namespace sim {

void World::stepBullets(double) {}

void World::handleCollisions() {}

}  // namespace sim
