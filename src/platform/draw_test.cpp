// Pixel rules of the OpenGL renderer, pinned by reading the drawn pixels back.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>

#include "platform/gl_renderer.h"
#include "platform/gl_test_util.h"
#include "platform/glow.h"
#include "platform/polygon.h"
#include "platform/text.h"
#include "platform/vector.h"

// Mesa, X and D-Bus (reached by SDL under a display) leave allocations behind at exit that are not ours.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libGLX\nleak:libGL\nleak:libLLVM\nleak:dri\nleak:libX11\nleak:libxcb\nleak:libglfw\nleak:swrast\nleak:libdbus\n";
}

namespace platform {
namespace {

Raster Read(const Image& img) {
  auto r = img.ReadPixels();
  EXPECT_TRUE(r.ok());
  return r.ok() ? *r : Raster();
}

Image Black(int w, int h) {
  Image img = NewImage(w, h);
  img.Fill(Color{0, 0, 0, 255});
  return img;
}

void ExpectNear(Color got, Color want, int tol) {
  EXPECT_NEAR(got.R, want.R, tol);
  EXPECT_NEAR(got.G, want.G, tol);
  EXPECT_NEAR(got.B, want.B, tol);
  EXPECT_NEAR(got.A, want.A, tol);
}

TEST(Draw, PolygonTakesStraightAlphaCircleTakesPremultiplied) {
  REQUIRE_GL();
  Image img = Black(64, 32);
  Color c{255, 130, 30, 200};
  FillPoly(img, {{2, 2}, {30, 2}, {30, 30}, {2, 30}}, c);
  FillCircle(img, 48, 16, 12, c, true);
  Raster r = Read(img);
  ExpectNear(r.At(16, 16), Color{200, 102, 24, 255}, 1);
  // (255,130,30) premultiplied by 200 would be a brighter-than-alpha colour: it brightens additively.
  EXPECT_EQ(r.At(48, 16), (Color{255, 130, 30, 255}));
}

TEST(Draw, ShapesBatchWithoutReadingATexture) {
  REQUIRE_GL();
  GLRenderer& gl = testing::SharedContext()->Renderer();
  Image img = Black(64, 32);
  (void)gl.TakeStats();
  // A page's worth of shapes: one draw that samples nothing, whatever kind of shape.
  FillRect(img, 0, 0, 64, 32, Color{0, 0, 0, 150}, false);
  StrokeRect(img, 2, 2, 20, 10, 1, Color{60, 68, 96, 255}, false);
  FillCircle(img, 40, 16, 6, Color{120, 20, 20, 200}, true);
  StrokeLine(img, 0, 31, 63, 0, 1, Color{90, 98, 130, 160}, true);
  gl.Flush();
  RenderStats st = gl.TakeStats();
  EXPECT_EQ(st.DrawCalls, 1);
  EXPECT_EQ(st.SampledDraws, 0);
  // Text over them reads its glyph masks.
  DrawText(img, "OK", BitmapFace(), 4, 20, Color{255, 255, 255, 255});
  gl.Flush();
  st = gl.TakeStats();
  EXPECT_EQ(st.DrawCalls, 1);
  EXPECT_EQ(st.SampledDraws, 1);
  const Raster r = Read(img);
  EXPECT_EQ(r.At(40, 16), (Color{120, 20, 20, 255})) << "the premultiplied circle over opaque black";
}

TEST(Draw, AdditiveGlowsAddUpAndSaturate) {
  REQUIRE_GL();
  Image img = Black(100, 100);
  DrawGlow(img, Color{255, 40, 10, 255}, 50, 50, 48, 0.5);
  Raster one = Read(img);
  DrawGlow(img, Color{255, 40, 10, 255}, 50, 50, 48, 0.5);
  DrawGlow(img, Color{255, 40, 10, 255}, 50, 50, 48, 0.5);
  Raster three = Read(img);
  Color a = one.At(50, 50), b = three.At(50, 50);
  EXPECT_NEAR(a.R, 127, 3);
  EXPECT_EQ(b.R, 255);  // 3 x 127 saturates
  EXPECT_NEAR(b.G, 3 * a.G, 3);
  // Nothing beyond the radius.
  EXPECT_EQ(three.At(50, 99), (Color{0, 0, 0, 255}));
  EXPECT_EQ(three.At(2, 2), (Color{0, 0, 0, 255}));
}

TEST(Draw, AntiAliasedEdgesHaveSmoothCoverage) {
  REQUIRE_GL();
  Image img = Black(128, 128);
  FillCircle(img, 64, 64, 50, Color{255, 255, 255, 255}, true);
  Raster r = Read(img);
  std::set<int> levels;
  for (int y = 0; y < 128; y++) {
    for (int x = 0; x < 128; x++) {
      int v = r.At(x, y).R;
      if (v > 0 && v < 255) levels.insert(v);
      // Coverage follows the distance to the edge within about a pixel.
      double d = std::hypot(x + 0.5 - 64, y + 0.5 - 64) - 50;
      if (d < -1.2) {
        EXPECT_EQ(v, 255) << x << "," << y;
      }
      if (d > 1.2) {
        EXPECT_EQ(v, 0) << x << "," << y;
      }
    }
  }
  EXPECT_GT(levels.size(), 40u);  // far more than the 5 levels of llvmpipe's MSAA
  // Without anti-aliasing the edge is hard.
  Image hard = Black(128, 128);
  FillCircle(hard, 64, 64, 50, Color{255, 255, 255, 255}, false);
  Raster h = Read(hard);
  for (int y = 0; y < 128; y++) {
    for (int x = 0; x < 128; x++) {
      int v = h.At(x, y).R;
      EXPECT_TRUE(v == 0 || v == 255);
    }
  }
}

TEST(Draw, ReadBackHasTheImageSizeAndExactPixels) {
  REQUIRE_GL();
  Image img = NewImage(33, 17);
  img.Fill(Color{10, 10, 25, 255});
  FillRect(img, 3, 4, 5, 6, Color{200, 100, 50, 255}, false);
  Raster r = Read(img);
  ASSERT_EQ(r.W, 33);
  ASSERT_EQ(r.H, 17);
  for (int y = 0; y < 17; y++) {
    for (int x = 0; x < 33; x++) {
      bool in = x >= 3 && x < 8 && y >= 4 && y < 10;
      Color want = in ? Color{200, 100, 50, 255} : Color{10, 10, 25, 255};
      EXPECT_EQ(r.At(x, y), want) << x << "," << y;
    }
  }
  // Through PNG and back, unchanged.
  auto png = EncodePNG(r);
  ASSERT_TRUE(png.ok());
  auto back = DecodePNG(*png);
  ASSERT_TRUE(back.ok());
  EXPECT_EQ(back->Pix, r.Pix);
}

TEST(Draw, LinearSubImagesDoNotBleed) {
  REQUIRE_GL();
  // A 2x1 atlas: red then green. The red half scaled up with linear filtering stays pure red.
  Raster atlas(2, 1);
  atlas.Set(0, 0, Color{255, 0, 0, 255});
  atlas.Set(1, 0, Color{0, 255, 0, 255});
  auto src = NewImageFromRaster(atlas);
  ASSERT_TRUE(src.ok());
  Image img = Black(40, 40);
  DrawImageOptions o;
  o.Geo.Scale(40, 40);
  o.Filtering = Filter::Linear;
  img.DrawImage(src->SubImage(Rect{0, 0, 1, 1}), o);
  Raster r = Read(img);
  for (int x = 0; x < 40; x++) EXPECT_EQ(r.At(x, 20), (Color{255, 0, 0, 255})) << x;
}

TEST(Draw, StraightAndPremultipliedVertexColours) {
  REQUIRE_GL();
  Image img = Black(20, 10);
  std::vector<Vertex> v = {{0, 0, 1, 1, 1, 1, 1, 0.5f}, {10, 0, 1, 1, 1, 1, 1, 0.5f},
                           {10, 10, 1, 1, 1, 1, 1, 0.5f}, {0, 10, 1, 1, 1, 1, 1, 0.5f}};
  std::vector<uint16_t> idx = {0, 1, 2, 0, 2, 3};
  img.DrawTriangles(v, idx, WhiteSubImage(), DrawTrianglesOptions{});
  for (Vertex& q : v) {
    q.DstX += 10;
  }
  DrawTrianglesOptions pm;
  pm.Mode = ColorMode::Premultiplied;
  img.DrawTriangles(v, idx, WhiteSubImage(), pm);
  Raster r = Read(img);
  ExpectNear(r.At(5, 5), Color{128, 128, 128, 255}, 1);  // white at half opacity
  EXPECT_EQ(r.At(15, 5), (Color{255, 255, 255, 255}));  // (1,1,1,0.5) premultiplied adds in full
}

TEST(Draw, BitmapTextSitsOnItsBaseline) {
  REQUIRE_GL();
  Image img = Black(40, 30);
  DrawText(img, "H", BitmapFace(), 5, 20, Color{255, 255, 255, 255});
  Raster r = Read(img);
  int top = 99, bottom = -1, left = 99;
  for (int y = 0; y < 30; y++) {
    for (int x = 0; x < 40; x++) {
      if (r.At(x, y).R) {
        top = std::min(top, y);
        bottom = std::max(bottom, y);
        left = std::min(left, x);
      }
    }
  }
  EXPECT_EQ(bottom, 19);      // the H stands on the baseline
  EXPECT_GE(top, 20 - 11);    // and rises at most 11 pixels
  EXPECT_GE(left, 5);
  // Debug text is placed by its top-left corner.
  Image dbg = Black(40, 30);
  DebugPrintAt(dbg, "H", 0, 0);
  Raster d = Read(dbg);
  int dtop = 99;
  for (int y = 0; y < 30; y++) {
    for (int x = 0; x < 40; x++) {
      if (d.At(x, y).R) dtop = std::min(dtop, y);
    }
  }
  EXPECT_GE(dtop, 0);
  EXPECT_LE(dtop, 3);
}

// A HUD shows new numbers as long as a game lasts: the atlas pages that the cached text runs are
// placed on stop at their ceiling, and text drawn after the cache was dropped is as before.
TEST(Draw, TextCacheStopsAtItsPageCeiling) {
  REQUIRE_GL();
  GLRenderer& gl = testing::SharedContext()->Renderer();
  auto draw = [](const std::string& text) {
    Image img = Black(48, 16);
    DrawText(img, text, BitmapFace(), 2, 12, Color{255, 255, 255, 255});
    return img;
  };
  const Raster first = Read(draw("SPEED 146"));
  // Runs about half a page wide and a ninth of one tall: a few dozen fill every page.
  auto big = NewFace("big", GoFontData(GoFont::Mono), 96);
  ASSERT_TRUE(big.ok());
  Image dst = Black(64, 16);
  size_t most = 0;
  for (int i = 0; i < 200; i++) {
    DrawText(dst, "WWW" + std::to_string(1000 + i), *big, 0, 12, Color{255, 255, 255, 255});
    const TextCacheSize now = gl.TextCache();
    most = std::max(most, now.Pages);
    EXPECT_LE(now.Runs, kMaxTextRuns);
  }
  EXPECT_EQ(most, kMaxAtlasPages);
  const Raster again = Read(draw("SPEED 146"));
  EXPECT_EQ(again.Pix, first.Pix);
}

}  // namespace
}  // namespace platform
