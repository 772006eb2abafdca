#include "render/hud/hud_draw.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "base/numconv.h"
#include "base/utf8.h"
#include "platform/text.h"
#include "platform/vector.h"

namespace render::hud {

namespace {

float f(double v) { return static_cast<float>(v); }

// A text longer than a line of the target holds loses the characters that would land more than
// one character beyond its left or right edge; x moves to the first one kept. Shorter texts, and
// texts with a line break, are drawn whole wherever they are.
std::string_view onScreen(std::string_view s, const platform::Face& face, int& x, int w) {
  const size_t fits = static_cast<size_t>(std::max(w, 0)) / 7 + 2;
  if (s.size() <= fits || !face.Valid() || base::RuneCount(s) <= fits) return s;
  if (s.find('\n') != std::string_view::npos) return s;
  size_t from = 0;
  int64_t pen = x;
  while (from < s.size()) {
    auto [r, n] = base::DecodeRune(s.substr(from));
    const int adv = face.Advance(r);
    if (pen + 2 * adv > 0) break;
    pen += adv;
    from += n > 0 ? static_cast<size_t>(n) : 1;
  }
  x = base::SaturateCast<int>(static_cast<double>(pen));
  size_t to = from;
  while (to < s.size() && pen < int64_t{w} + 7) {
    auto [r, n] = base::DecodeRune(s.substr(to));
    pen += face.Advance(r);
    to += n > 0 ? static_cast<size_t>(n) : 1;
  }
  return s.substr(from, to - from);
}

}  // namespace

void panel(const platform::Image& dst, double x, double y, double w, double h, Color fill) {
  platform::FillRect(dst, f(x), f(y), f(w), f(h), fill, false);
  platform::StrokeRect(dst, f(x), f(y), f(w), f(h), 1.5f, kPanelBorder, false);
}

void box(const platform::Image& dst, double x, double y, double w, double h, Color c) {
  platform::FillRect(dst, f(x), f(y), f(w), f(h), c, false);
}

void text(const platform::Image& dst, std::string_view s, int x, int y, Color c) {
  const platform::Face& face = platform::BitmapFace();
  const std::string_view shown = onScreen(s, face, x, dst.Width());
  platform::DrawText(dst, shown, face, x, y, c);
}

int textW(std::string_view s) { return 7 * static_cast<int>(std::min<size_t>(base::RuneCount(s), 1 << 24)); }

int ipart(double v) { return base::SaturateCast<int>(v); }

double finiteOr(double v, double d) { return std::isfinite(v) ? v : d; }

Color withAlpha(Color c, int a) {
  const auto k = static_cast<uint8_t>(std::clamp(a, 0, 255));
  return Color{platform::Premultiply(c.R, k), platform::Premultiply(c.G, k), platform::Premultiply(c.B, k), k};
}

}  // namespace render::hud
