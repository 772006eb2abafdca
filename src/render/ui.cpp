/*
 * Draws rectangles given by their corners and text that can hold a credit mark, and shapes short
 * strings for display. The mark travels inside ordinary strings as character code 1: cr puts it
 * before an amount, creditText draws a coin in its place, and creditWidth measures the result.
 * Those last two must agree on the advances, 14 for the mark and 7 for another character, or
 * aligned text will drift.
 */
#include "render/ui.h"

#include <cmath>
#include <numbers>

#include "platform/text.h"
#include "platform/vector.h"

namespace render {

void fillRect(const platform::Image& dst, float x0, float y0, float x1, float y1, Color c) {
  platform::FillRect(dst, x0, y0, x1 - x0, y1 - y0, c, false);
}

void strokeRect(const platform::Image& dst, float x0, float y0, float x1, float y1, Color c, float width) {
  platform::StrokeRect(dst, x0, y0, x1 - x0, y1 - y0, width, c, false);
}

void drawCreditGlyph(const platform::Image& dst, int x, int y, Color c) {
  // The coin is gold whatever c's colour is; c gives just the alpha, which also scales each
  // channel. At alpha 128 the gold becomes 128, 112, 45.
  auto ch = [&](int v) { return static_cast<uint8_t>(v * c.A / 255); };
  const Color gold{ch(255), ch(225), ch(90), c.A};
  const float cx = static_cast<float>(x) + 6, cy = static_cast<float>(y) - 5;
  platform::StrokeCircle(dst, cx, cy, 4.4f, 1.1f, gold, true);
  constexpr double kDeg = std::numbers::pi / 180;
  for (int i = 0; i < 12; i++) {
    // Twelve chords of 23 degrees run from 42 to 318 degrees, leaving an 84 degree gap on the
    // right, so the inner mark reads as a C.
    const double a0 = (42 + 23 * i) * kDeg, a1 = (42 + 23 * (i + 1)) * kDeg;
    platform::StrokeLine(dst, cx + static_cast<float>(2.5 * std::cos(a0)), cy + static_cast<float>(2.5 * std::sin(a0)),
                         cx + static_cast<float>(2.5 * std::cos(a1)), cy + static_cast<float>(2.5 * std::sin(a1)), 1,
                         gold, true);
  }
}

void creditText(const platform::Image& dst, std::string_view text, int x, int y, Color c) {
  const platform::Face& face = platform::BitmapFace();
  platform::ForEachRune(text, [&](char32_t r) {
    if (r == 1) {
      drawCreditGlyph(dst, x, y, c);
      x += 14;
      return;
    }
    std::string one;
    base::EncodeRune(&one, r);
    platform::DrawText(dst, one, face, x, y, c);
    x += 7;
  });
}

int creditWidth(std::string_view text) {
  int w = 0;
  platform::ForEachRune(text, [&](char32_t r) { w += r == 1 ? 14 : 7; });
  return w;
}

std::string cr(int64_t amount) { return "\x01" + std::to_string(amount); }

// n counts bytes, the two dots included: "javelin" cut to 5 gives "jav..". Below 2 the result is
// the dots alone.
std::string trunc(std::string_view text, size_t n) {
  if (text.size() <= n) return std::string(text);
  return std::string(text.substr(0, n < 2 ? 0 : n - 2)) + "..";
}

std::string modeKey(std::string_view name) {
  if (name == "ELIMINATION") return "elim";
  if (name == "TEAM DEATHMATCH") return "tdm";
  if (name == "KING OF THE HILL") return "koth";
  return "ffa";
}

}  // namespace render
