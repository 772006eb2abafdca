// Everything a server sends is outside input. These checks run on each decoded message before the
// client adopts any of it, so that a broken or hostile server can keep a client from joining but
// never make it allocate without bound, convert a non-finite float or index out of range.
#pragma once

#include <vector>

#include "base/result.h"
#include "maps/limits.h"
#include "protocol/messages.h"
#include "sim/event.h"
#include "snapshot/mapinfo.h"

namespace client {

// Largest arena side accepted: the longest map an arena takes, one row of the navigation
// grid's 40 px cells.
inline constexpr double kMaxArenaSide = 40.0 * static_cast<double>(maps::kMaxNavCells);

// Every floating-point number anywhere in the message is finite.
base::Status CheckFinite(const protocol::ServerMsg& m);
// Sizes, rectangles and the render grid of a map, before any index or grid is built from it.
base::Status CheckMapInfo(const snapshot::MapInfo& m);
// Drops events of kinds this client does not know, keeping the order of the rest.
void DropUnknownEvents(std::vector<sim::Event>& events);

}  // namespace client
