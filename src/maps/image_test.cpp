#include <png.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "maps/image.h"
#include "maps/palette.h"
#include "maps/png_write_test.h"

namespace maps {
namespace {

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
