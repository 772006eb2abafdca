// Drawing pieces shared by the overlays: the panel style, 7x13 text placed by its baseline and
// measured at 7 pixels a character, and whole-pixel positions from doubles that may come off
// the network.
#pragma once

#include <string_view>

#include "platform/color.h"
#include "platform/image.h"

namespace render::hud {

using platform::Color;

inline constexpr Color kPanelFill{8, 10, 22, 185};
inline constexpr Color kOverlayFill{8, 10, 22, 210};
inline constexpr Color kPanelBorder{140, 146, 184, 255};

// Fill and a 1.5 px border, neither anti-aliased; (x, y, w, h).
void panel(const platform::Image& dst, double x, double y, double w, double h, Color fill = kPanelFill);
// A filled rectangle without anti-aliasing; (x, y, w, h).
void box(const platform::Image& dst, double x, double y, double w, double h, Color c);
// 7x13 text with the left end of its baseline at (x, y). A text longer than dst is wide draws
// only the characters that land on it (give or take one at each edge), so however long a text
// is, it draws at most a line of glyphs.
void text(const platform::Image& dst, std::string_view s, int x, int y, Color c);
// Layout width: 7 pixels per character.
int textW(std::string_view s);
// Truncation toward zero that saturates, and 0 for NaN.
int ipart(double v);
// v when finite, else d.
double finiteOr(double v, double d);
// The straight colour c (its own alpha ignored) at alpha a, limited to 0..255, premultiplied as
// text and shapes take it: a fading line darkens as it goes.
Color withAlpha(Color c, int a);

}  // namespace render::hud
