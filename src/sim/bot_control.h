// The bot controller: one think writes a bot's whole Control and its behaviour fields.
#pragma once

namespace sim {

struct World;
struct Ship;

// dt is the time since the bot's previous think. Called only by World::Step.
void botControl(World& w, Ship& s, double dt);

}  // namespace sim
