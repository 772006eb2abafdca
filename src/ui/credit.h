// Text in the 7x13 bitmap face with the credit coin: inside text drawn here (and only here) the
// character code 1 is a 14-pixel gold coin; every other character advances 7 pixels.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/color.h"
#include "platform/image.h"

namespace ui {

using platform::Color;

// One draw per character with the baseline at y; UTF-8, each invalid byte one U+FFFD.
void creditText(const platform::Image& dst, std::string_view text, int x, int y, Color c);
// The coin at a text position (x left edge, y baseline); only the colour's alpha is used.
void drawCreditGlyph(const platform::Image& dst, int x, int y, Color c);
// Width of the text as creditText lays it out: 14 for the coin, 7 for any other character.
int creditWidth(std::string_view text);
// The coin followed by the amount in decimal.
std::string cr(int64_t amount);

}  // namespace ui
