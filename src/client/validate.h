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
// Obstacles are taken only as the map's compile makes them: whole tiles of the render grid
// (GridCols x GridRows tiles of GridTile px, which is the arena), inside it, none empty and no
// two sharing a tile (walls are merged tiles, asteroids single tiles, and a tile is one or the
// other). So there are at most as many as the grid has tiles, and a 256 px index bucket or a
// view holds no more of them than of a map of that tile size, however they are laid out.
base::Status CheckMapInfo(const snapshot::MapInfo& m);
// Drops events of kinds this client does not know, keeping the order of the rest.
void DropUnknownEvents(std::vector<sim::Event>& events);

// Texts are kept as the arena keeps chat lines (base::CutLine): a chat line's text at 120
// characters, as the arena cuts it; names (pilots, ships, killers and victims, chat senders,
// hulls, personas) at what a name tag or a feed line can show; any other text at a line.
inline constexpr size_t kChatRunes = 120;
inline constexpr size_t kNameRunes = 24;
inline constexpr size_t kTextRunes = 120;
// Cuts every text of the message that the client keeps, in place, before any of it is kept.
void CutTexts(protocol::ServerMsg& m);

}  // namespace client
