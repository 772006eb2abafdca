#include "sim/bot_control.h"

#include "sim/world.h"

namespace sim {

// Bots hold their last Control until the controller is in place.
void botControl(World&, Ship&, double) {}

}  // namespace sim
