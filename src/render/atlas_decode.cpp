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
