#include <gtest/gtest.h>

#include "maps/palette.h"
#include "maps/tile.h"

namespace maps {
namespace {

TEST(Registry, GlyphLookupIgnoresCaseAndSkipsEntriesWithoutGlyph) {
  struct Case {
    char32_t glyph;
    int code;  // 0: no entry
  };
  const Case cases[] = {
      {U'#', 1},   {U'S', 171}, {U's', 171}, {U'\u017F', 171},  // the long s upper-cases to S
      {U'O', 216}, {U'o', 216}, {U'W', 220}, {U'w', 220},       {U'P', 250},
      {U'p', 250}, {U'H', 221}, {U'h', 221}, {U'.', 0},         {U' ', 0},
      {U'X', 0},   {0, 0},
  };
  for (const Case& c : cases) {
    auto def = DefByGlyph(c.glyph);
    EXPECT_EQ(def ? def->Code : 0, c.code) << "glyph U+" << std::hex << static_cast<uint32_t>(c.glyph);
  }
  // No character reaches the three entries without a glyph.
  for (char32_t r = 0; r < 0x3000; r++) {
    auto def = DefByGlyph(r);
    if (def) {
      EXPECT_TRUE(def->Code != 217 && def->Code != 218 && def->Code != 219);
    }
  }
}

TEST(Registry, ClassicKindsAndTableOverride) {
  struct Case {
    TileType code;
    Kind kind;
  };
  const Case cases[] = {
      {0, KindEmpty},     {1, KindSolid},     {160, KindSolid},   {161, KindDecor},
      {162, KindSolid},   {169, KindSolid},   {170, KindDecor},   {171, KindSafe},
      {172, KindDecor},   {190, KindDecor},   {191, KindEmpty},   {215, KindEmpty},
      {216, KindAsteroid}, {217, KindAsteroid}, {218, KindAsteroid}, {219, KindSolid},
      {220, KindEmpty},   {221, KindHill},    {222, KindEmpty},   {250, KindEmpty},
      {254, KindEmpty},   {256, KindEmpty},   {65535, KindEmpty},
  };
  for (const Case& c : cases) EXPECT_EQ(kindOf(c.code, nullptr), c.kind) << c.code;

  ExtTable ext = {{171, {KindDecor, ""}}, {300, {KindSolid, "rock"}}, {301, {77, ""}}};
  EXPECT_EQ(kindOf(171, &ext), KindDecor);  // the table wins over the classic kind
  EXPECT_EQ(kindOf(300, &ext), KindSolid);
  EXPECT_EQ(kindOf(301, &ext), Kind(77));
  EXPECT_FALSE(isGameplayKind(kindOf(301, &ext)));
  EXPECT_EQ(String(Kind(77)), "empty");
  EXPECT_EQ(String(KindAsteroid), "asteroid");
  EXPECT_EQ(kindOf(1, &ext), KindSolid);
}

TEST(Registry, Spans) {
  EXPECT_EQ(multiTileSpan(217), 2);
  EXPECT_EQ(multiTileSpan(219), 6);
  EXPECT_EQ(multiTileSpan(220), 5);
  EXPECT_EQ(multiTileSpan(1), 1);
  EXPECT_EQ(multiTileSpan(300), 1);
}

// Paints one pixel of cell i (cells per row follow the width).
void paint(Image& img, int cell, int dx, int dy, uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
  const int n = img.Width / 16;
  uint8_t* px = img.At((cell % n) * 16 + dx, (cell / n) * 16 + dy);
  px[0] = r;
  px[1] = g;
  px[2] = b;
  px[3] = a;
}

TEST(Palette, OpacityMaxCodeAndBlackKeying) {
  Image img = Image::New(304, 288);
  paint(img, 0, 3, 3, 255, 0, 0, 8);   // alpha 8 is not visible
  paint(img, 1, 15, 15, 255, 0, 0, 9);  // alpha 9 is
  paint(img, 100, 0, 0, 0, 0, 0, 255);  // classic cell: black stays
  paint(img, 300, 0, 0, 0, 0, 0, 255);  // appended cell: black keyed away
  paint(img, 300, 1, 0, 0, 0, 1, 255);  // almost black stays
  paint(img, 301, 5, 5, 0, 0, 0, 255);  // visible only through black
  paint(img, 339, 5, 5, 10, 10, 10, 255);
  Palette p = paletteFromImage(img, {}, 340);
  ASSERT_EQ(p.cellCount(), 342);
  EXPECT_FALSE(p.opaque[0]);
  EXPECT_TRUE(p.opaque[1]);
  EXPECT_TRUE(p.opaque[100]);
  EXPECT_TRUE(p.opaque[300]);
  EXPECT_FALSE(p.opaque[301]);
  EXPECT_EQ(p.MaxCode, 340);
  EXPECT_EQ(p.Atlas->At(16 * (100 % 19), 16 * (100 / 19))[3], 255);
  EXPECT_EQ(p.Atlas->At(16 * (300 % 19), 16 * (300 / 19))[3], 0);
  EXPECT_EQ(p.Atlas->At(16 * (300 % 19) + 1, 16 * (300 / 19))[3], 255);

  // MaxCode counts a cell visible only through black, as keying comes after it.
  Image lone = Image::New(304, 288);
  paint(lone, 320, 0, 0, 0, 0, 0, 255);
  EXPECT_EQ(paletteFromImage(lone, {}, 0).MaxCode, 321);
  EXPECT_EQ(paletteFromImage(Image::New(304, 288), {}, 0).MaxCode, 190);
}

TEST(Palette, CellsPerRowFollowTheAtlasWidth) {
  Image img = Image::New(64, 32);  // 4 cells to a row, 2 rows
  paint(img, 5, 0, 0, 9, 9, 9, 255);
  Palette p = paletteFromImage(img, {}, 0);
  ASSERT_EQ(p.cellCount(), 8);
  EXPECT_TRUE(p.opaque[5]);
  EXPECT_TRUE(p.Atlas->At(16, 16)[3] == 255);  // cell 5 is column 1, row 1
  // Narrower than a cell: no cells at all.
  EXPECT_EQ(paletteFromImage(Image::New(15, 64), {}, 0).cellCount(), 0);
}

uint32_t crc32(std::string_view s) {
  uint32_t c = 0xFFFFFFFF;
  for (unsigned char b : s) {
    c ^= b;
    for (int k = 0; k < 8; k++) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1)));
  }
  return ~c;
}

TEST(Palette, PNGRoundTripAndRefusals) {
  Image img = Image::New(32, 16);
  paint(img, 1, 2, 2, 1, 2, 3, 200);
  std::string png = EncodePNG(img);
  ASSERT_FALSE(png.empty());
  auto back = DecodePNG(png);
  ASSERT_TRUE(back.ok()) << back.error().Text();
  EXPECT_EQ(back->Pix, img.Pix);

  ExtTable ext = {{256, {KindSolid, ""}}};
  EXPECT_FALSE(PaletteFromPNG("", ext, 300).has_value());
  EXPECT_FALSE(PaletteFromPNG("not a png", ext, 300).has_value());
  EXPECT_FALSE(PaletteFromPNG(png.substr(0, png.size() / 2), ext, 300).has_value());

  Palette noAtlas;
  EXPECT_TRUE(EncodePNG(noAtlas).empty());

  // A header claiming a huge image is refused before any pixel is allocated.
  std::string huge = png;
  const unsigned char dims[8] = {0, 1, 0, 0, 0, 1, 0, 0};  // 65,536 x 65,536
  huge.replace(16, 8, reinterpret_cast<const char*>(dims), 8);
  const uint32_t crc = crc32(std::string_view(huge).substr(12, 17));
  for (int k = 0; k < 4; k++) huge[29 + k] = static_cast<char>(crc >> (24 - 8 * k));
  auto refused = DecodePNG(huge);
  ASSERT_FALSE(refused.ok());
  EXPECT_NE(refused.error().Text().find("too large"), std::string::npos) << refused.error().Text();
}

}  // namespace
}  // namespace maps
