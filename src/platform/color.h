// Colours and colour scales of the drawing layer.
#pragma once

#include <cstdint>

namespace platform {

// An 8-bit (R, G, B, A) colour. Whether the channels count as premultiplied depends on the call
// that takes it: vector shapes and text treat them as premultiplied, straight-alpha vertex
// colours do not.
struct Color {
  uint8_t R = 0, G = 0, B = 0, A = 0;
  friend bool operator==(const Color&, const Color&) = default;
};

// Multipliers applied to a draw's premultiplied source pixels (1, 1, 1, 1 leaves them unchanged).
struct ColorScale {
  float R = 1, G = 1, B = 1, A = 1;
  void Scale(float r, float g, float b, float a) {
    R *= r;
    G *= g;
    B *= b;
    A *= a;
  }
  // Multiplies all four channels, which fades a premultiplied source evenly.
  void ScaleAlpha(float a) { Scale(a, a, a, a); }
  friend bool operator==(const ColorScale&, const ColorScale&) = default;
};

// How a draw's result meets the destination.
enum class Blend {
  Normal,    // premultiplied source-over: src + dst * (1 - src alpha)
  Additive,  // src * 1 + dst * 1, for colour and alpha alike
};

// How a source image is sampled when it is scaled, rotated or placed between pixels.
enum class Filter {
  Nearest,
  Linear,
};

// How per-vertex colours of a triangle draw are read.
enum class ColorMode {
  Straight,       // (R, G, B, A) straight alpha: the vertex colour is premultiplied before use
  Premultiplied,  // used as given
};

}  // namespace platform
