// Tileset pictures from the network: PNG through the map package's decoder (the values as
// stored, as the host's palette read them), the BMP that LVL maps carry through stb_image. Both
// check the picture's size before they allocate its pixels; the atlas becomes one texture, so
// its sides are bounded too.
#include <cstring>

#include "base/format.h"
#include "maps/image.h"
#include "platform/raster.h"
#include "render/map_renderer.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wimplicit-fallthrough"
#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_STATIC
#define STBI_ONLY_BMP
#define STBI_NO_STDIO
#include <stb/stb_image.h>
#pragma GCC diagnostic pop

namespace render {

namespace {

// Whether a BMP holds every pixel row its header promises (the last row may lack its padding).
// stb_image reads the missing rows of a short file as zeros, so a few bytes would otherwise stand
// for a whole texture of nothing.
bool bmpRowsFit(const std::vector<uint8_t>& b, int w, int h) {
  auto le = [&](size_t at, int n) {
    uint64_t v = 0;
    for (int i = n - 1; i >= 0; i--) v = v << 8 | b[at + static_cast<size_t>(i)];
    return v;
  };
  if (b.size() < 18) return false;
  const size_t bppAt = le(14, 4) == 12 ? 24 : 28;  // the old header holds 16-bit sides
  if (b.size() < bppAt + 2) return false;
  const uint64_t packed = (static_cast<uint64_t>(w) * le(bppAt, 2) + 7) / 8;
  const uint64_t stride = (packed + 3) / 4 * 4;
  return le(10, 4) + stride * static_cast<uint64_t>(h - 1) + packed <= b.size();
}

base::Result<platform::Raster> decodeBMP(const std::vector<uint8_t>& bytes) {
  if (bytes.size() > static_cast<size_t>(INT32_MAX)) return base::Error("tileset: too large");
  const int len = static_cast<int>(bytes.size());
  int w = 0, h = 0, comp = 0;
  if (!stbi_info_from_memory(bytes.data(), len, &w, &h, &comp)) return base::Error("tileset: not a picture");
  // A BMP that stores its top row first has a negative height, which the header read passes on.
  if (h < 0 && h > -platform::kMaxRasterEdge - 1) h = -h;
  if (w <= 0 || h <= 0 || w > platform::kMaxRasterEdge || h > platform::kMaxRasterEdge) {
    return base::Error("tileset: picture too large");
  }
  if (!bmpRowsFit(bytes, w, h)) return base::Error("tileset: picture cut short");
  unsigned char* px = stbi_load_from_memory(bytes.data(), len, &w, &h, &comp, 4);
  if (!px) return base::Error("tileset: not a picture");
  platform::Raster r(w, h);
  std::memcpy(r.Pix.data(), px, r.Pix.size());
  stbi_image_free(px);
  return r;
}

}  // namespace

base::Result<platform::Raster> decodeAtlasImage(const std::vector<uint8_t>& bytes) {
  static constexpr uint8_t kPNG[4] = {137, 80, 78, 71};
  if (bytes.size() > 7 && std::memcmp(bytes.data(), kPNG, 4) == 0) {
    auto img = maps::DecodePNG(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    if (!img.ok()) return base::Error(base::Sprintf("tileset: %s", img.error().Text()));
    if (img->Width > platform::kMaxRasterEdge || img->Height > platform::kMaxRasterEdge) {
      return base::Error("tileset: picture too large");
    }
    platform::Raster r;
    r.W = img->Width;
    r.H = img->Height;
    r.Pix = std::move(img->Pix);
    return r;
  }
  return decodeBMP(bytes);
}

}  // namespace render
