/*
 * Turns hue, saturation and value into an opaque 8-bit colour and builds the team colours on that
 * conversion, while darkening scales the stored channels directly.
 */
#include "render/colors.h"

#include <cmath>

namespace render {

Color hsv(double h, double s, double v) {
  const double c = v * s;
  const double x = c * (1 - std::fabs(std::fmod(h / 60, 2) - 1));
  const double m = v - c;
  double r = 0, g = 0, b = 0;
  if (h < 60) {
    r = c, g = x;
  } else if (h < 120) {
    r = x, g = c;
  } else if (h < 180) {
    g = c, b = x;
  } else if (h < 240) {
    g = x, b = c;
  } else if (h < 300) {
    r = x, b = c;
  } else {
    r = c, b = x;
  }
  auto ch = [m](double k) { return static_cast<uint8_t>(static_cast<int>((m + k) * 255)); };
  return Color{ch(r), ch(g), ch(b), 255};
}

Color freqColor(int64_t freq) {
  if (freq < 0) return Color{120, 126, 150, 255};
  // Team 0 gets hue 205, so hsv works with c 0.6, x 0.35 and m 0.4 and returns (102, 191, 255).
  return hsv(std::fmod(static_cast<double>(freq) * 137.508 + 205, 360), 0.6, 1);
}

Color darken(Color c, double f) {
  auto ch = [f](uint8_t v) { return static_cast<uint8_t>(static_cast<int>(v * f)); };
  return Color{ch(c.R), ch(c.G), ch(c.B), c.A};
}

}  // namespace render
