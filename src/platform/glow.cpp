/*
 * Computes three radial textures in memory, turns them into images the first time they are asked
 * for, and stamps the glow additively onto a target. Radial evaluates a colour function of the
 * distance from the centre for each pixel, and MakeImage copies the result into a new image. The
 * images are allocated once and never deleted, so callers may keep the references.
 */
#include "platform/glow.h"

#include <algorithm>
#include <cmath>

namespace platform {

namespace {

// The half-pixel offset samples pixel centres, so d is near 0 in the middle, about 1 halfway along
// an edge and about 1.41 in the corners.
template <class Fn>
std::vector<uint8_t> Radial(int size, Fn pixel) {
  std::vector<uint8_t> pix(static_cast<size_t>(size) * size * 4);
  const double half = size / 2.0;
  for (int y = 0; y < size; y++) {
    for (int x = 0; x < size; x++) {
      double d = std::hypot((x - half + 0.5) / half, (y - half + 0.5) / half);
      Color c = pixel(d);
      uint8_t* p = &pix[(static_cast<size_t>(y) * size + x) * 4];
      p[0] = c.R;
      p[1] = c.G;
      p[2] = c.B;
      p[3] = c.A;
    }
  }
  return pix;
}

uint8_t Byte(double v) { return static_cast<uint8_t>(std::clamp(v, 0.0, 255.0)); }

Image MakeImage(int size, const std::vector<uint8_t>& pix) {
  Image img = NewImage(size, size);
  img.WritePixels(pix);
  return img;
}

}  // namespace

// Solid up to 0.82, then a linear rim: d = 0.91 gives 0.09 / 0.18 = 0.5, stored as 127. All four
// channels are equal because the white is premultiplied.
std::vector<uint8_t> DotPixels() {
  return Radial(32, [](double d) {
    double a = d < 0.82 ? 1.0 : (d < 1 ? (1 - d) / 0.18 : 0.0);
    uint8_t v = Byte(a * 255);
    return Color{v, v, v, v};
  });
}

std::vector<uint8_t> GlowPixels() {
  return Radial(96, [](double d) {
    double a = d < 1 ? (1 - d) * (1 - d) : 0.0;
    uint8_t v = Byte(a * 255);
    return Color{v, v, v, v};
  });
}

std::vector<uint8_t> VignettePixels() {
  return Radial(160, [](double d) {
    // Rises from 0 at d = 0.45 to 1 at d = 1.25, then is squared: d = 0.85 gives 0.5, so 0.25 and
    // an alpha of 63.
    double q = std::clamp((d - 0.45) / 0.8, 0.0, 1.0);
    q *= q;
    return Color{Byte(205 * q), Byte(44 * q), Byte(40 * q), Byte(255 * q)};
  });
}

const Image& DotImage() {
  static const Image& img = *new Image(MakeImage(32, DotPixels()));
  return img;
}

const Image& GlowImage() {
  static const Image& img = *new Image(MakeImage(96, GlowPixels()));
  return img;
}

const Image& VignetteImage() {
  static const Image& img = *new Image(MakeImage(160, VignettePixels()));
  return img;
}

const Image& WhiteImage() {
  static const Image& img = *new Image([] {
    Image i = NewImage(3, 3);
    i.Fill(Color{255, 255, 255, 255});
    return i;
  }());
  return img;
}

const Image& WhiteSubImage() {
  static const Image& img = *new Image(WhiteImage().SubImage(Rect{1, 1, 2, 2}));
  return img;
}

void DrawGlow(const Image& dst, Color c, float x, float y, double radius, double alpha) {
  // Written as negated comparisons so that NaN is rejected too.
  if (!(alpha > 0) || !(radius >= 0.5)) return;
  const Image& glow = GlowImage();
  double s = 2 * radius / glow.Width();
  DrawImageOptions o;
  // Centring comes first so that scaling works about the glow's middle; radius 24 gives s = 0.5
  // for the 96-pixel texture.
  o.Geo.Translate(-glow.Width() / 2.0, -glow.Height() / 2.0);
  o.Geo.Scale(s, s);
  o.Geo.Translate(x, y);
  o.Scale = ColorScale{c.R / 255.0f, c.G / 255.0f, c.B / 255.0f, 1};
  o.Scale.ScaleAlpha(static_cast<float>(alpha));
  o.BlendMode = Blend::Additive;
  o.Filtering = Filter::Linear;
  dst.DrawImage(glow, o);
}

}  // namespace platform
