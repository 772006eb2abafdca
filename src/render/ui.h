// Drawing and text helpers shared by the HUD and the menus: plain rectangles, text with the
// credit coin (character code 1), and text shortening.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/color.h"
#include "platform/image.h"

namespace render {

using platform::Color;

// Without anti-aliasing, from the minimum corner to the maximum corner.
void fillRect(const platform::Image& dst, float x0, float y0, float x1, float y1, Color c);
void strokeRect(const platform::Image& dst, float x0, float y0, float x1, float y1, Color c, float width);
// Text in the 7x13 face with its baseline at y, one draw per character: code 1 is the 14 px
// credit coin, every other character advances 7.
void creditText(const platform::Image& dst, std::string_view text, int x, int y, Color c);
void drawCreditGlyph(const platform::Image& dst, int x, int y, Color c);
int creditWidth(std::string_view text);
// The coin character followed by the amount.
std::string cr(int64_t amount);
// Longer than n bytes: the first n - 2 bytes and "..".
std::string trunc(std::string_view text, size_t n);
// "elim", "tdm", "koth" or "ffa" for a mode's display name.
std::string modeKey(std::string_view name);

}  // namespace render
