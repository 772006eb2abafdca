// The picture of the default map's tile atlas: 19 x 18 cells of 16 px.
#pragma once

#include "maps/image.h"

namespace mapgen {

// Atlas codes of the default map and their kinds.
inline constexpr int kFirstSolidCode = 256;   // 72 wall materials: 12 hues x 6 shapes
inline constexpr int kSolidCodes = 72;
inline constexpr int kFirstDecorCode = 328;   // 12 floor markings
inline constexpr int kDecorCodes = 12;
inline constexpr int kSafeCode = 340;         // safe floor, for editors; the map uses 171
inline constexpr int kBeaconCode = 254;       // lane light, drawn only

maps::Image PaintAtlas();

}  // namespace mapgen
