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

// Atlases larger than this are refused before decoding: 4,096 x 4,096 pixels hold a cell for
// every 16-bit code, and a side may not exceed 16,384 pixels.
inline constexpr int64_t kMaxImagePixels = 4096ll * 4096;
inline constexpr int kMaxImageSide = 16384;

// Decodes a PNG of any colour type into RGBA; the size is checked from the header first.
base::Result<Image> DecodePNG(std::string_view bytes);
// The PNG file of an image with the encoder's default settings; empty when encoding fails.
std::string EncodePNG(const Image& img);

}  // namespace maps
