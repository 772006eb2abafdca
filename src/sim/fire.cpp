#include "sim/world.h"

namespace sim {

void World::stepFire(Ship&, double) {}

}  // namespace sim
