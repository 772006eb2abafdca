/*
 * Checks the embedded fonts against fixed metrics, the error paths of NewFace, and the placement
 * of debug text. Font tests run the real FreeType rasteriser, while the drawing test swaps in a
 * Recorder and compares the call it logs.
 */
#include "platform/text.h"

#include <gtest/gtest.h>

#include <cmath>

#include "platform/recorder.h"

namespace platform {
namespace {

TEST(Text, BitmapFacesHaveTheirFixedMetrics) {
  const Face& ui = BitmapFace();
  ASSERT_TRUE(ui.Valid());
  EXPECT_EQ(ui.Ascent(), 11);
  EXPECT_EQ(ui.Descent(), 2);
  EXPECT_EQ(ui.Name(), "7x13");
  // U+FFFF is a noncharacter, so it stands for code points that fall back to the default glyph,
  // which must be just as wide.
  for (char32_t c : {U'A', U'i', U' ', U'é', U'\u2026', U'\uFFFF'}) EXPECT_EQ(ui.Advance(c), 7) << int(c);
  // Eight characters of 7 pixels each, the space included.
  EXPECT_EQ(ui.Measure("SCORE 12"), 56);
  EXPECT_EQ(ui.Measure("\xff"), 7);  // an invalid byte is one character
  // Glyphs rise at most 11 pixels above the baseline and reach at most 2 below.
  for (char32_t c : {U'H', U'g', U'|', U'Q'}) {
    const Glyph& g = ui.GlyphFor(c);
    EXPECT_LE(g.Top, 11);
    // H - Top is the number of rows below the baseline.
    EXPECT_LE(g.H - g.Top, 2);
  }
  EXPECT_GT(ui.GlyphFor(U'H').H, 0);

  const Face& dbg = DebugFace();
  ASSERT_TRUE(dbg.Valid());
  EXPECT_EQ(dbg.Advance(U'W'), 6);
  EXPECT_EQ(dbg.Ascent(), 11);
}

TEST(Text, TheEightTrueTypeFacesLoadAtAnySize) {
  const char* names[] = {"Bold", "Regular", "Medium", "Italic", "Bold Italic", "Small Caps", "Mono", "Mono Bold"};
  for (int i = 0; i < kGoFontCount; i++) {
    GoFont f = static_cast<GoFont>(i);
    EXPECT_EQ(GoFontName(f), names[i]);
    for (double size : {12.0, 64.0}) {
      auto face = NewFace(GoFontName(f), GoFontData(f), size);
      ASSERT_TRUE(face.ok()) << names[i] << ": " << face.error().Text();
      // A loose band, since ascent varies between faces: at size 64 it accepts 48 to 73.6.
      EXPECT_NEAR(face->Ascent(), size * 0.95, size * 0.2) << names[i];
      EXPECT_GT(face->Advance(U'V'), 0);
    }
  }
  auto mono = NewFace("Mono", GoFontData(GoFont::Mono), 20);
  ASSERT_TRUE(mono.ok());
  EXPECT_EQ(mono->Advance(U'i'), mono->Advance(U'W'));
}

TEST(Text, BadFontDataAndSizesAreErrors) {
  EXPECT_FALSE(NewFace("x", "", 12).ok());
  auto junk = NewFace("junk", "definitely not a font", 12);
  ASSERT_FALSE(junk.ok());
  // The message must name the face, so a failure can be traced to its font.
  EXPECT_NE(junk.error().Text().find("junk"), std::string::npos);
  for (double size : {0.0, -3.0, 5000.0, std::nan("")}) {
    EXPECT_FALSE(NewFace("Regular", GoFontData(GoFont::Regular), size).ok()) << size;
  }
  // A default Face has no state; it measures 0 through the shared empty glyph.
  Face none;
  EXPECT_EQ(none.Measure("abc"), 0);
}

TEST(Text, DebugTextIsPlacedByItsTopLeftCorner) {
  Recorder rec;
  ScopedRenderer scope(&rec);
  Image dst = NewImage(100, 40);
  DebugPrintAt(dst, "FPS 60", 10, 20);
  // Empty text returns before the renderer is asked, so only the first call is recorded.
  DrawText(dst, "", BitmapFace(), 0, 0, Color{255, 255, 255, 255});  // nothing to draw
  ASSERT_EQ(rec.Calls().size(), 1u);
  // The recorded y is the baseline: 20 plus the ascent of 11.
  EXPECT_EQ(rec.Calls()[0].String(), "DrawText dst=" + std::to_string(dst.ID()) +
                                         " 10,31 \"FPS 60\" 6x13 (255,255,255,255)");
}

}  // namespace
}  // namespace platform
