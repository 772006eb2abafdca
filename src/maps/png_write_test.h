// Test pictures written with libpng's full writer, so that a file carries exactly the format and
// chunks a test asks for (the map package's own encoder writes 8-bit RGBA only).
#pragma once

#include <png.h>

#include <csetjmp>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace maps {

inline void appendBytes(png_structp png, png_bytep data, png_size_t n) {
  static_cast<std::string*>(png_get_io_ptr(png))->append(reinterpret_cast<const char*>(data), n);
}

inline void flushNothing(png_structp) {}

struct pngSpec {
  int width, height, depth, colour;
  std::vector<uint8_t> rows;  // packed as the format stores them
  std::optional<double> gamma = std::nullopt;
  std::vector<png_color> palette = {};
  std::vector<uint8_t> alphas = {};  // tRNS of a palette
  bool interlaced = false;
};

// Writes the picture with libpng's full writer, so the file carries exactly the chunks asked.
inline std::string writePNG(const pngSpec& s) {
  std::string out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return {};
  }
  png_set_write_fn(png, &out, appendBytes, flushNothing);
  png_set_IHDR(png, info, s.width, s.height, s.depth, s.colour,
               s.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  if (s.gamma) png_set_gAMA(png, info, *s.gamma);
  if (!s.palette.empty()) png_set_PLTE(png, info, s.palette.data(), static_cast<int>(s.palette.size()));
  if (!s.alphas.empty()) png_set_tRNS(png, info, s.alphas.data(), static_cast<int>(s.alphas.size()), nullptr);
  png_write_info(png, info);
  const size_t stride = s.rows.size() / static_cast<size_t>(s.height);
  const int passes = png_set_interlace_handling(png);
  for (int p = 0; p < passes; p++) {
    for (int y = 0; y < s.height; y++) png_write_row(png, s.rows.data() + static_cast<size_t>(y) * stride);
  }
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return out;
}

}  // namespace maps
