// The four row kinds of the statistics column.
#include <algorithm>
#include <cmath>

#include "base/format.h"
#include "platform/text.h"
#include "platform/vector.h"
#include "render/menu/item_stats.h"
#include "ui/draw.h"
#include "ui/hit.h"
#include "ui/input.h"

namespace render {

namespace {

using namespace statsColors;
using platform::Color;

// Differences up to this size count as no change, so rounding noise in the stats does not light up
// a row.
constexpr double kEps = 0.000001;

void txt(const platform::Image& dst, std::string_view s, int x, int y, Color c) {
  platform::DrawText(dst, s, platform::BitmapFace(), x, y, c);
}

std::string num(std::string_view fmt, double v) { return base::Sprintf(fmt, v); }

// "%.0f" -> "%+.0f": the signed form of a row's number format.
std::string signedFormat(std::string_view fmt) { return "%+" + std::string(fmt.substr(fmt.empty() ? 0 : 1)); }

// Runs from y - 10 to y + 1, so it sticks out two pixels above and below a bar that spans y - 8 to
// y - 1.
void vline(const platform::Image& dst, double x, int y, float width, Color c) {
  platform::StrokeLine(dst, static_cast<float>(x), static_cast<float>(y - 10), static_cast<float>(x),
                       static_cast<float>(y + 1), width, c, false);
}

}  // namespace

void statsPen::title(std::string_view s) {
  txt(dst, s, x, y, kHeader);
  y += 22;
}

// A header takes 17 pixels in all, 2 of them as a gap above it.
void statsPen::section(std::string_view header) {
  y += 2;
  txt(dst, header, x, y, kHeader);
  y += 15;
}

// y moves on whether or not a difference is drawn, so rows keep their place when compare changes.
void statsPen::value(std::string_view label, std::string_view fmt, std::string_view diffFmt, bool higherBetter,
                     double shown, double current, double reference) {
  txt(dst, label, x + 12, y, kLabel);
  txt(dst, num(fmt, shown), x + 150, y, kValue);
  if (compare) {
    const double d = shown - current;
    // The test uses the raw numbers, not the printed ones: 2.5 against 2 prints "2" with "(+0)".
    if (std::abs(d) > kEps) {
      // For a lower-is-better stat going from 8 to 6, d > 0 and higherBetter are both false, so
      // they match and the colour is a gain.
      txt(dst, "(" + num(diffFmt, d) + ")", x + 248, y, (d > 0) == higherBetter ? kGain : kLoss);
    } else if (std::abs(shown - reference) > kEps) {
      txt(dst, "(" + num(diffFmt, shown - reference) + ")", x + 248, y, kGrey);
    }
  }
  y += 16;
}

void statsPen::text(std::string_view label, std::string_view shown, std::string_view current,
                    std::string_view reference) {
  txt(dst, label, x + 12, y, kLabel);
  txt(dst, shown, x + 150, y, kValue);
  if (compare) {
    // Texts have no better or worse, so both notes are grey. A change from current hides the note
    // about the reference.
    if (current != shown) {
      txt(dst, "(was " + std::string(current) + ")", x + 248, y, kGrey);
    } else if (shown != reference) {
      txt(dst, "(item)", x + 248, y, kGrey);
    }
  }
  y += 16;
}

void statsPen::bar(std::string_view label, std::string_view fmt, bool higherBetter, double shown, double current,
                   double low, double high) {
  txt(dst, label, x + 12, y, kLabel);
  txt(dst, num(fmt, shown), x + 92, y, kValue);
  // Maps a value to 0..88 pixels: on a range of 0 to 400, 100 gives 22 and 900 pins at 88. An
  // empty range gives 0 instead of dividing by zero.
  auto off = [&](double v) {
    const double f = low >= high ? 0 : std::clamp((v - low) / (high - low), 0.0, 1.0);
    return static_cast<int>(f * 88);
  };
  const int bx = x + 162;
  ui::fillRect(dst, static_cast<float>(bx), static_cast<float>(y - 8), static_cast<float>(bx + 88),
               static_cast<float>(y - 1), kBarBG);
  // The plain fill ends at the smaller value and the coloured segment covers the rest up to the
  // larger. Going from 100 to 200 on 0 to 400 fills 22 pixels and colours 22 to 44; going back
  // colours the same stretch as a loss.
  const double lo = std::min(shown, current), hi = std::max(shown, current);
  ui::fillRect(dst, static_cast<float>(bx), static_cast<float>(y - 8), static_cast<float>(bx + off(lo)),
               static_cast<float>(y - 1), kBarFill);
  const Color seg = (shown > current) == higherBetter ? kGain : kLoss;
  if (compare && hi - lo > kEps) {
    ui::fillRect(dst, static_cast<float>(bx + off(lo)), static_cast<float>(y - 8), static_cast<float>(bx + off(hi)),
                 static_cast<float>(y - 1), seg);
  }
  ui::strokeRect(dst, static_cast<float>(bx), static_cast<float>(y - 8), static_cast<float>(bx + 88),
                 static_cast<float>(y - 1), kBarOutline, 1);
  // Drawn after the fills and the outline so that they do not cover it.
  vline(dst, bx + off(shown), y, 1.5f, kValue);
  const std::string l = num(fmt, low);
  // Right-aligned at x + 156 by counting 7 pixels per character.
  txt(dst, l, x + 156 - 7 * static_cast<int>(l.size()), y, kBarEnds);
  txt(dst, num(fmt, high), x + 256, y, kBarEnds);
  if (compare) drawBarTip(dst, platform::Rect{bx, y - 10, bx + 88, y + 1}, seg, shown - current, signedFormat(fmt));
  y += 16;
}

void statsPen::damage(std::string_view label, double shown, double current, double reference) {
  txt(dst, label, x + 12, y, kLabel);
  txt(dst, num("%.0f", shown), x + 92, y, kValue);
  const int bx = x + 162, mid = x + 206;
  // Offsets from the centre, positive to the right for less damage. With reference 200, 115 gives
  // 85 / 170, or 22 pixels, and 30 or less pins at 44. The reference is a divisor and must be
  // above zero.
  auto off = [&](double v) {
    const double p = std::clamp((reference - v) / (0.85 * reference), -1.0, 1.0);
    return static_cast<int>(p * 44);
  };
  // Offsets can lie on either side of the centre and come in either order, so they are sorted into
  // left and right here.
  auto span = [&](int a, int b, Color c) {
    ui::fillRect(dst, static_cast<float>(mid + std::min(a, b)), static_cast<float>(y - 8),
                 static_cast<float>(mid + std::max(a, b)), static_cast<float>(y - 1), c);
  };
  ui::fillRect(dst, static_cast<float>(bx), static_cast<float>(y - 8), static_cast<float>(bx + 88),
               static_cast<float>(y - 1), kBarBG);
  // Unlike in bar, the plain fill reaches the current value, and the segment then runs from there
  // to the shown one, over the fill when the ship gets weaker.
  span(0, off(current), kBarFill);
  const Color seg = shown > current ? kLoss : kGain;
  if (compare && std::abs(shown - current) > kEps) span(off(current), off(shown), seg);
  vline(dst, mid, y, 1, kCentreLine);
  vline(dst, mid + off(shown), y, 1.5f, kValue);
  ui::strokeRect(dst, static_cast<float>(bx), static_cast<float>(y - 8), static_cast<float>(bx + 88),
                 static_cast<float>(y - 1), kBarOutline, 1);
  txt(dst, "weak", x + 128, y, kBarEnds);
  txt(dst, "tough", x + 256, y, kBarEnds);
  if (compare) drawBarTip(dst, platform::Rect{bx, y - 10, bx + 88, y + 1}, seg, shown - current, "%+.0f");
  y += 16;
}

void drawBarTip(const platform::Image& dst, const platform::Rect& r, Color col, double value, std::string_view fmt) {
  // Written as a negated >= so that a NaN is rejected too.
  if (!(std::abs(value) >= kEps) || !ui::hover(r)) return;
  const std::string s = num(fmt, value);
  const int cx = ui::cursorX(), cy = ui::cursorY();
  // Leaves 6 pixels on each side of the text: "+50.0" is 35 wide and its box 47. The box sits
  // above the cursor, over rows already drawn, so the next rows do not paint over it.
  const platform::Rect box{cx + 12, cy - 24, cx + 24 + 7 * static_cast<int>(s.size()), cy - 4};
  ui::fillRect(dst, box, kTipFill);
  ui::strokeRect(dst, box, kTipOutline, 1);
  txt(dst, s, cx + 18, cy - 10, col);
}

}  // namespace render
