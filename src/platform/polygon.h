// The anti-aliased filled polygon in one straight-alpha colour.
#pragma once

#include <vector>

#include "platform/image.h"
#include "platform/vector.h"

namespace platform {

// The closed polygon through points in order, anti-aliased, drawn in (R, G, B) at opacity A/255
// (straight alpha, unlike the vector fills). Fewer than three points draw nothing.
void FillPoly(const Image& dst, const std::vector<PathPoint>& points, Color c);

}  // namespace platform
