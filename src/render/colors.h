// The colours every screen shares: one colour per team number, the weapon-level colours and the
// small colour arithmetic of the hull art.
#pragma once

#include <array>
#include <cstdint>

#include "platform/color.h"
#include "ui/draw.h"

namespace render {

using platform::Color;

// (h in degrees, s, v in 0..1) -> opaque colour; channels truncated.
Color hsv(double h, double s, double v);
// Hue (f x 137.508 + 205) mod 360 at saturation 0.6 and value 1; a negative freq (benched,
// no team) is a grey-blue.
Color freqColor(int64_t freq);
// Each of R, G, B moved a fraction f towards white (the kit's), or scaled by f; alpha kept.
using ui::lighten;
Color darken(Color c, double f);

// By weapon level; entry 0 is never drawn.
inline constexpr std::array<Color, 4> levelColors = {
    Color{0, 0, 0, 0}, Color{255, 55, 45, 255}, Color{255, 225, 70, 255}, Color{75, 215, 200, 255}};
inline constexpr std::array<Color, 4> trailColors = {
    Color{0, 0, 0, 0}, Color{210, 20, 20, 160}, Color{255, 165, 35, 150}, Color{45, 165, 155, 150}};
// Levels outside 1..3 are drawn as the nearest one.
inline int clampLvl(int64_t l) { return l <= 0 ? 1 : l > 3 ? 3 : static_cast<int>(l); }

}  // namespace render
