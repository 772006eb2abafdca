#include "maps/image.h"

#include <png.h>

#include <cstring>

#include "base/format.h"

namespace maps {

Image Image::New(int w, int h) {
  Image img;
  img.Width = w;
  img.Height = h;
  img.Pix.assign(static_cast<size_t>(w) * static_cast<size_t>(h) * 4, 0);
  return img;
}

base::Result<Image> DecodePNG(std::string_view bytes) {
  png_image png;
  std::memset(&png, 0, sizeof png);
  png.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&png, bytes.data(), bytes.size())) {
    return base::Error(base::Sprintf("png: %s", png.message));
  }
  const int64_t w = png.width, h = png.height;
  if (w <= 0 || h <= 0 || w > kMaxImageSide || h > kMaxImageSide || w * h > kMaxImagePixels) {
    png_image_free(&png);
    return base::Error(base::Sprintf("png: image of %d x %d pixels is too large", w, h));
  }
  png.format = PNG_FORMAT_RGBA;
  Image img = Image::New(static_cast<int>(w), static_cast<int>(h));
  if (!png_image_finish_read(&png, nullptr, img.Pix.data(), 0, nullptr)) {
    std::string msg = png.message;
    png_image_free(&png);
    return base::Error("png: " + msg);
  }
  return img;
}

std::string EncodePNG(const Image& img) {
  if (img.Width <= 0 || img.Height <= 0) return {};
  png_image png;
  std::memset(&png, 0, sizeof png);
  png.version = PNG_IMAGE_VERSION;
  png.width = static_cast<png_uint_32>(img.Width);
  png.height = static_cast<png_uint_32>(img.Height);
  png.format = PNG_FORMAT_RGBA;
  png_alloc_size_t size = 0;
  if (!png_image_write_get_memory_size(png, size, 0, img.Pix.data(), 0, nullptr)) {
    png_image_free(&png);
    return {};
  }
  std::string out(size, '\0');
  if (!png_image_write_to_memory(&png, out.data(), &size, 0, img.Pix.data(), 0, nullptr)) {
    png_image_free(&png);
    return {};
  }
  out.resize(size);
  return out;
}

}  // namespace maps
