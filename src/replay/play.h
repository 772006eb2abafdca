// Playback: rebuilds the recorded arena and repeats what the recorded session stepped: the pilot
// save it loaded, the join that named the player, the commands the player gave where the arena
// applied them, then for each recorded input (the player's control, dead or alive) the world step
// with the game mode and the loadout manager, kill settlement and the end of the mode, exactly
// as the arena's tick does, and what the single-player snapshot does to the world.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "base/result.h"
#include "loadout/manager.h"
#include "loadout/save.h"
#include "replay/recording.h"
#include "server/arena.h"
#include "sim/world.h"

namespace replay {

// Called after each step with the world, the 0-based index of the input just stepped and the
// events that step produced.
using StepFn = std::function<void(const sim::World&, int64_t, const std::vector<sim::Event>&)>;

// The arena after the last step (its world is the played-back world), or the construction error
// of the arena. Nothing is written to disk: the pilot save is taken from the recording.
base::Result<std::unique_ptr<server::Arena>> Play(const Recording& r, const StepFn& onStep = nullptr);

// What the arena's load of the local save does to the manager, from a decoded save.
void applySave(loadout::Manager& lm, const loadout::SaveState& st);

// The recorded player statistics, hull and levels, and full energy; nothing when the recording
// was made without a ship (MaxEnergy 0).
void applyShipInit(sim::Ship& s, const ShipInit& p);

}  // namespace replay
