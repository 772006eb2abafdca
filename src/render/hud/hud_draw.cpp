#include "render/hud/hud_draw.h"

#include <algorithm>
#include <cmath>

#include "base/numconv.h"
#include "base/utf8.h"
#include "platform/text.h"
#include "platform/vector.h"

namespace render::hud {

namespace {
float f(double v) { return static_cast<float>(v); }
}  // namespace

void panel(const platform::Image& dst, double x, double y, double w, double h, Color fill) {
  platform::FillRect(dst, f(x), f(y), f(w), f(h), fill, false);
  platform::StrokeRect(dst, f(x), f(y), f(w), f(h), 1.5f, kPanelBorder, false);
}

void box(const platform::Image& dst, double x, double y, double w, double h, Color c) {
  platform::FillRect(dst, f(x), f(y), f(w), f(h), c, false);
}

void text(const platform::Image& dst, std::string_view s, int x, int y, Color c) {
  platform::DrawText(dst, s, platform::BitmapFace(), x, y, c);
}

int textW(std::string_view s) { return 7 * static_cast<int>(std::min<size_t>(base::RuneCount(s), 1 << 24)); }

int ipart(double v) { return base::SaturateCast<int>(v); }

double finiteOr(double v, double d) { return std::isfinite(v) ? v : d; }

Color withAlpha(Color c, int a) { return Color{c.R, c.G, c.B, static_cast<uint8_t>(std::clamp(a, 0, 255))}; }

}  // namespace render::hud
