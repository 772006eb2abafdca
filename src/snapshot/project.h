// The two projections from the simulation world: the static geometry for a join, and the moving
// state for a snapshot.
#pragma once

#include <vector>

#include "sim/world.h"
#include "snapshot/mapinfo.h"
#include "snapshot/world.h"

namespace snapshot {

// Size, border and fresh copies of the geometry lists, indexed. The arena adds the tileset and
// render grid of the compiled map.
MapInfo CaptureMap(const sim::World& w);

// Fills s in place, reusing its storage: Tick + 1, every ship and projectile in world order, a
// copy of the events, a fresh ship index. Mode and AckSeq are left to the caller. Nothing goes
// past what a client takes (wire.h): the newest projectiles, every kill and the newest other
// events, and the ships' texts cut to their bound. The arena never flies more ships than that.
void Project(const sim::World& w, World& s, const std::vector<sim::Event>& events);

// Cuts a mode's texts and lists to what a client takes: the first teams' standings and ships'
// lives, by number.
void FitMode(ModeState& m);

}  // namespace snapshot
