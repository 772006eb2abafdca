/*
 * Lays out and paints strings that mix bitmap glyphs with a coin drawn from vector shapes.
 * creditText and creditWidth walk the same runes with the same two advances, so a measured width
 * matches what gets painted. cr builds such strings by putting the coin's code in front of a
 * number.
 */
#include "ui/credit.h"

#include <cmath>
#include <numbers>

#include "base/utf8.h"
#include "platform/text.h"
#include "platform/vector.h"

namespace ui {

namespace {
constexpr char32_t kCoin = 1;
constexpr int kCoinAdvance = 14, kCharAdvance = 7;
}  // namespace

void drawCreditGlyph(const platform::Image& dst, int x, int y, Color c) {
  // Premultiplies by the alpha: at A 128, 255, 225 and 90 become 128, 112 and 45.
  auto ch = [&](int v) { return static_cast<uint8_t>(v * c.A / 255); };
  const Color gold{ch(255), ch(225), ch(90), c.A};
  const float cx = static_cast<float>(x) + 6, cy = static_cast<float>(y) - 5;
  platform::StrokeCircle(dst, cx, cy, 4.4f, 1.1f, gold, true);
  // The "C": 12 straight segments between 13 points 23 degrees apart, open to the right.
  constexpr double kDeg = std::numbers::pi / 180;
  // The angles run from 42 to 42 + 23 * 12 = 318 degrees, which leaves an 84-degree gap centred on
  // +x.
  for (int i = 0; i < 12; i++) {
    const double a0 = (42 + 23 * i) * kDeg, a1 = (42 + 23 * (i + 1)) * kDeg;
    platform::StrokeLine(dst, cx + static_cast<float>(2.5 * std::cos(a0)), cy + static_cast<float>(2.5 * std::sin(a0)),
                         cx + static_cast<float>(2.5 * std::cos(a1)), cy + static_cast<float>(2.5 * std::sin(a1)), 1,
                         gold, true);
  }
}

void creditText(const platform::Image& dst, std::string_view text, int x, int y, Color c) {
  const platform::Face& face = platform::BitmapFace();
  std::string one;
  // x is the parameter's own copy and serves as the pen, so each rune starts where the previous
  // advance ended.
  platform::ForEachRune(text, [&](char32_t r) {
    if (r == kCoin) {
      drawCreditGlyph(dst, x, y, c);
      x += kCoinAdvance;
      return;
    }
    one.clear();
    base::EncodeRune(&one, r);
    platform::DrawText(dst, one, face, x, y, c);
    x += kCharAdvance;
  });
}

int creditWidth(std::string_view text) {
  int w = 0;
  platform::ForEachRune(text, [&](char32_t r) { w += r == kCoin ? kCoinAdvance : kCharAdvance; });
  return w;
}

// cr(-5) is the coin, a minus sign and a 5, which creditWidth measures as 14 + 7 + 7 = 28.
std::string cr(int64_t amount) { return "\x01" + std::to_string(amount); }

}  // namespace ui
