#include <png.h>

#include <gtest/gtest.h>

#include <csetjmp>
#include <optional>
#include <string>
#include <vector>

#include "maps/image.h"
#include "maps/palette.h"

namespace maps {
namespace {

void appendBytes(png_structp png, png_bytep data, png_size_t n) {
  static_cast<std::string*>(png_get_io_ptr(png))->append(reinterpret_cast<const char*>(data), n);
}

void flushNothing(png_structp) {}

struct pngSpec {
  int width, height, depth, colour;
  std::vector<uint8_t> rows;  // packed as the format stores them
  std::optional<double> gamma = std::nullopt;
  std::vector<png_color> palette = {};
  std::vector<uint8_t> alphas = {};  // tRNS of a palette
  bool interlaced = false;
};

// Writes the picture with libpng's full writer, so the file carries exactly the chunks asked.
std::string writePNG(const pngSpec& s) {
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

TEST(DecodePNG, ValuesAsStoredWhateverTheFormat) {
  struct Case {
    const char* name;
    pngSpec spec;
    std::vector<uint8_t> want;  // RGBA of the first pixel, then of the second
  };
  const Case cases[] = {
      // A gamma chunk that is not sRGB's: the simplified reader would give (186, 136, 99).
      {"8-bit RGB, gamma 1.0", {2, 1, 8, PNG_COLOR_TYPE_RGB, {128, 64, 32, 1, 2, 3}, 1.0},
       {128, 64, 32, 255, 1, 2, 3, 255}},
      {"8-bit RGBA, gamma 1/2.2",
       {2, 1, 8, PNG_COLOR_TYPE_RGB_ALPHA, {128, 64, 32, 100, 0, 0, 0, 255}, 1 / 2.2},
       {128, 64, 32, 100, 0, 0, 0, 255}},
      // 16-bit channels keep their high byte, not a rounded or linearised value.
      {"16-bit RGBA",
       {2, 1, 16, PNG_COLOR_TYPE_RGB_ALPHA,
        {0x80, 0xff, 0x40, 0x80, 0x20, 0x7f, 0xff, 0xff, 0x00, 0xff, 0x01, 0x00, 0xfe, 0xff, 0x10, 0x01}},
       {0x80, 0x40, 0x20, 0xff, 0x00, 0x01, 0xfe, 0x10}},
      {"16-bit grey, gamma 1.0", {2, 1, 16, PNG_COLOR_TYPE_GRAY, {0x80, 0xff, 0x12, 0x34}, 1.0},
       {0x80, 0x80, 0x80, 255, 0x12, 0x12, 0x12, 255}},
      {"2-bit grey", {2, 1, 2, PNG_COLOR_TYPE_GRAY, {0b01110000}}, {0x55, 0x55, 0x55, 255, 0xff, 0xff, 0xff, 255}},
      {"palette with transparency",
       {2, 1, 8, PNG_COLOR_TYPE_PALETTE, {1, 0}, std::nullopt, {{9, 8, 7}, {128, 64, 32}}, {0}},
       {128, 64, 32, 255, 9, 8, 7, 0}},
      {"interlaced 8-bit RGB", {2, 1, 8, PNG_COLOR_TYPE_RGB, {128, 64, 32, 1, 2, 3}, 1.0, {}, {}, true},
       {128, 64, 32, 255, 1, 2, 3, 255}},
  };
  for (const Case& c : cases) {
    const std::string file = writePNG(c.spec);
    ASSERT_FALSE(file.empty()) << c.name;
    auto img = DecodePNG(file);
    ASSERT_TRUE(img.ok()) << c.name << ": " << img.error().Text();
    EXPECT_EQ(img->Width, 2) << c.name;
    EXPECT_EQ(img->Height, 1) << c.name;
    EXPECT_EQ(img->Pix, c.want) << c.name;
    // Cut short, the same file is an error, never a partial picture.
    EXPECT_FALSE(DecodePNG(std::string_view(file).substr(0, file.size() - 20)).ok()) << c.name;
  }
}

TEST(DecodePNG, TallAtlasWithinThePixelBudgetKeepsItsPalette) {
  Image img = Image::New(304, 16400);
  // The last cell of the last row: index 19 x 1024 + 18.
  for (int y = 16384; y < 16400; y++) img.At(300, y)[3] = 255;
  const std::string png = EncodePNG(img);
  ASSERT_FALSE(png.empty());
  auto pal = PaletteFromPNG(png, {}, 0);
  ASSERT_TRUE(pal.has_value());
  ASSERT_TRUE(pal->Atlas.has_value());
  EXPECT_EQ(pal->Atlas->Height, 16400);
  EXPECT_EQ(pal->MaxCode, 19 * 1025);
}

}  // namespace
}  // namespace maps
