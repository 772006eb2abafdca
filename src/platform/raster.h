// CPU-side RGBA rasters and their PNG form.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "platform/color.h"

namespace platform {

// Rows of straight-alpha RGBA bytes, top row first, W * H * 4 bytes.
struct Raster {
  int W = 0, H = 0;
  std::vector<uint8_t> Pix;

  Raster() = default;
  Raster(int w, int h) : W(w), H(h), Pix(static_cast<size_t>(w) * h * 4, 0) {}
  Color At(int x, int y) const;
  void Set(int x, int y, Color c);
  bool Valid() const { return W > 0 && H > 0 && Pix.size() == static_cast<size_t>(W) * H * 4; }
};

// Largest edge accepted from outside images: bounds the allocation before decoding.
constexpr int kMaxRasterEdge = 8192;

base::Result<Raster> DecodePNG(std::string_view bytes);
base::Result<std::string> EncodePNG(const Raster& r);
// Creates or truncates path (mode 0666 before the umask) and writes the raster as PNG.
base::Status WritePNGFile(const std::string& path, const Raster& r);

}  // namespace platform
