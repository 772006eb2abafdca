// RGBA rasters and their PNG form, for the tile atlas a map brings along.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace maps {

// 8-bit straight-alpha RGBA pixels, row-major, origin at (0, 0).
struct Image {
  int Width = 0;
  int Height = 0;
  std::vector<uint8_t> Pix;  // 4 bytes per pixel

  static Image New(int w, int h);
  uint8_t* At(int x, int y) { return &Pix[(static_cast<size_t>(y) * Width + x) * 4]; }
  const uint8_t* At(int x, int y) const { return &Pix[(static_cast<size_t>(y) * Width + x) * 4]; }
};

// Pictures of more pixels than this are refused before decoding, whatever their shape (a tall
// atlas of 19 cells to a row is as legal as a square one).
inline constexpr int64_t kMaxImagePixels = 64ll << 20;

// Decodes a PNG of any colour type into RGBA holding the values as stored: no gamma or
// colour-space conversion, and 16-bit channels keep their high byte. The size is checked from
// the header first.
base::Result<Image> DecodePNG(std::string_view bytes);
// The PNG file of an image with the encoder's default settings; empty when encoding fails.
std::string EncodePNG(const Image& img);

}  // namespace maps
