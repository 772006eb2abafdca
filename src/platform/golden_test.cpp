// One offscreen scene with every kind of draw, compared with a committed PNG. Rendering under
// llvmpipe repeats exactly; the tolerance only absorbs driver differences at anti-aliased edges.
// Set VEXAL_UPDATE_GOLDEN=1 to rewrite the PNG after an intended change.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "base/files.h"
#include "platform/gl_test_util.h"
#include "platform/glow.h"
#include "platform/polygon.h"
#include "platform/text.h"
#include "platform/vector.h"

namespace platform {
namespace {

// Expects a target of about 448 x 300, the size the positions are laid out for. The opening fill
// replaces whatever was there, so a repeated call starts from the same pixels.
void DrawScene(const Image& screen) {
  screen.Fill(Color{10, 10, 25, 255});
  // Vector shapes, with and without anti-aliasing.
  FillRect(screen, 10, 10, 60, 30, Color{84, 84, 116, 255}, false);
  // The fractional origin puts the edges inside pixels, so the anti-aliased coverage shows: half a
  // pixel on the left, three quarters at the top.
  FillRect(screen, 80.5f, 10.25f, 60, 30, Color{90, 220, 140, 255}, true);
  StrokeRect(screen, 150, 10, 60, 30, 2, Color{140, 146, 184, 255}, false);
  StrokeRect(screen, 220.5f, 10.5f, 60, 30, 1.5f, Color{235, 195, 90, 200}, true);
  FillCircle(screen, 40, 80, 25, Color{255, 130, 30, 200}, true);
  FillCircle(screen, 100, 80, 20, Color{60, 64, 72, 255}, false);
  StrokeCircle(screen, 160, 80, 22, 2, Color{150, 235, 255, 235}, true);
  StrokeCircle(screen, 220, 80, 20, 1.5f, Color{160, 120, 255, 180}, false);
  // Eight spokes of length 25, 45 degrees apart. Odd ones are 1.5 wide and even ones 0.5, and only
  // the first four are anti-aliased, so both widths occur in both modes.
  for (int k = 0; k < 8; k++) {
    double a = k * M_PI / 4;
    StrokeLine(screen, 280, 80, static_cast<float>(280 + 25 * std::cos(a)), static_cast<float>(80 + 25 * std::sin(a)),
               k % 2 ? 1.5f : 0.5f, Color{185, 222, 255, 235}, k < 4);
  }
  Path star;
  for (int k = 0; k < 10; k++) {
    // Ten points 36 degrees apart, starting straight up, alternate between radius 28 and 10; k = 0
    // lands at (350, 52).
    double a = k * M_PI / 5 - M_PI / 2, r = k % 2 ? 10 : 28;
    float x = static_cast<float>(350 + r * std::cos(a)), y = static_cast<float>(80 + r * std::sin(a));
    if (k == 0) {
      star.MoveTo(x, y);
    } else {
      star.LineTo(x, y);
    }
  }
  star.Close();
  FillPath(screen, star, Color{240, 248, 255, 255}, true);
  // The straight-alpha polygon and glow stamps.
  FillPoly(screen, {{20, 130}, {70, 120}, {90, 170}, {40, 190}, {10, 160}}, Color{86, 80, 74, 255});
  FillPoly(screen, {{100, 130}, {140, 125}, {130, 180}}, Color{255, 130, 30, 200});
  // The three stamps overlap, so the result also depends on additive blending adding up and
  // clipping.
  DrawGlow(screen, Color{120, 90, 255, 255}, 200, 150, 40, 0.6);
  DrawGlow(screen, Color{120, 220, 255, 255}, 215, 150, 25, 0.8);
  DrawGlow(screen, Color{255, 245, 215, 255}, 207, 150, 10, 1);
  // A particle batch from the dot image.
  std::vector<Vertex> v;
  std::vector<uint16_t> idx;
  // Three rows of eight quads. For i = 10 the centre is (278, 144) and h is 1.5; opacity o climbs
  // from 1/24 to 1.
  for (int i = 0; i < 24; i++) {
    float x = 260.0f + 9 * (i % 8), y = 130.0f + 14 * (i / 8), h = 1.5f + (i % 5);
    float o = (i + 1) / 24.0f;
    // Taken before the corners are added, so it is the index of this quad's first vertex.
    uint16_t b = static_cast<uint16_t>(v.size());
    const float corner[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    for (const auto& c : corner) {
      // The corner's sign picks both the destination corner and the matching edge, 0 or 32, of the
      // 32-pixel dot texture. The colour is not multiplied by alpha, as the default straight mode
      // expects.
      v.push_back({x + c[0] * h, y + c[1] * h, c[0] > 0 ? 32.0f : 0.0f, c[1] > 0 ? 32.0f : 0.0f, 1,
                   (50 + 160 * o) / 255, (20 + 20 * o) / 255, 0.9f * o});
    }
    // Two triangles share the diagonal from corner 0 to corner 2.
    idx.insert(idx.end(), {b, static_cast<uint16_t>(b + 1), static_cast<uint16_t>(b + 2), b,
                           static_cast<uint16_t>(b + 2), static_cast<uint16_t>(b + 3)});
  }
  DrawTrianglesOptions po;
  po.Filtering = Filter::Linear;
  screen.DrawTriangles(v, idx, DotImage(), po);
  // A sprite painted into an image made mid-frame, drawn rotated, scaled and faded.
  Image sprite = NewImage(32, 32);
  FillPoly(sprite, {{16, 2}, {28, 28}, {16, 22}, {4, 28}}, Color{72, 78, 94, 255});
  FillCircle(sprite, 16, 14, 3, Color{180, 220, 255, 255}, true);
  for (int i = 0; i < 3; i++) {
    DrawImageOptions o;
    // Moves the sprite's centre to the origin so that it scales and turns about itself. For i = 2
    // it is doubled, turned by 1.2 radians, centred at (140, 240) and drawn at 0.4 alpha.
    o.Geo.Translate(-16, -16);
    o.Geo.Scale(1 + 0.5 * i, 1 + 0.5 * i);
    o.Geo.Rotate(0.6 * i);
    o.Geo.Translate(40 + 50 * i, 240);
    o.Filtering = i == 0 ? Filter::Nearest : Filter::Linear;
    o.Scale.ScaleAlpha(1 - 0.3f * i);
    screen.DrawImage(sprite, o);
  }
  // A sub-image of an atlas, and an additive image draw.
  Raster atlas(4, 2);
  for (int x = 0; x < 4; x++) {
    atlas.Set(x, 0, Color{static_cast<uint8_t>(60 * x), 200, 80, 255});
    // The half-transparent red row lies directly below the strip drawn next, so linear filtering
    // that left the sub-image would show as a red tint.
    atlas.Set(x, 1, Color{255, 0, 0, 128});
  }
  auto at = NewImageFromRaster(atlas);
  if (at.ok()) {
    DrawImageOptions o;
    o.Geo.Scale(10, 10);
    o.Geo.Translate(190, 220);
    o.Filtering = Filter::Linear;
    // Columns 1 and 2 of the top row, enlarged to 20 x 10 pixels.
    screen.DrawImage(at->SubImage(Rect{1, 0, 3, 1}), o);
    DrawImageOptions add;
    add.Geo.Scale(10, 10);
    add.Geo.Translate(190, 240);
    add.BlendMode = Blend::Additive;
    screen.DrawImage(*at, add);
  }
  // Text in the three kinds of face.
  DrawText(screen, "THE HILL 0123 +$", BitmapFace(), 250, 215, Color{235, 200, 110, 230});
  DebugPrintAt(screen, "FPS   60   TPS  120", 250, 225);
  auto go = NewFace("Bold", GoFontData(GoFont::Bold), 28);
  if (go.ok()) DrawText(screen, "VEXAL", *go, 250, 275, Color{120, 220, 255, 255});
  // The vignette stretched over a corner, faded.
  DrawImageOptions vo;
  // The 160-pixel vignette becomes 128 x 80 and ends exactly at the right edge, x = 448.
  vo.Geo.Scale(0.8, 0.5);
  vo.Geo.Translate(320, 200);
  vo.Filtering = Filter::Linear;
  vo.Scale.ScaleAlpha(0.7f);
  screen.DrawImage(VignetteImage(), vo);
}

TEST(Golden, SceneMatchesTheCommittedImage) {
  REQUIRE_GL();
  Image screen = NewImage(448, 300);
  DrawScene(screen);
  auto got = screen.ReadPixels();
  ASSERT_TRUE(got.ok()) << got.error().Text();
  std::string path = std::string(VEXAL_SOURCE_DIR) + "/src/platform/testdata/scene.png";
  // An update run goes on to the comparison below, so it also checks that the written file decodes
  // to the same pixels.
  if (const char* u = std::getenv("VEXAL_UPDATE_GOLDEN"); u && std::string(u) == "1") {
    ASSERT_TRUE(WritePNGFile(path, *got).ok());
  }
  auto bytes = base::ReadFile(path, 16 << 20);
  ASSERT_TRUE(bytes.ok()) << "missing golden image " << path;
  auto want = DecodePNG(*bytes);
  ASSERT_TRUE(want.ok()) << want.error().Text();
  // Equal sizes must be established first, because the loop indexes both pixel buffers with one
  // counter.
  ASSERT_EQ(want->W, got->W);
  ASSERT_EQ(want->H, got->H);
  int worst = 0, off = 0;
  for (size_t i = 0; i < got->Pix.size(); i++) {
    int d = std::abs(static_cast<int>(got->Pix[i]) - static_cast<int>(want->Pix[i]));
    worst = std::max(worst, d);
    // Counts channels, not pixels: 130 against 132 passes, 130 against 133 is counted.
    if (d > 2) off++;
  }
  EXPECT_EQ(off, 0) << "worst channel difference " << worst;
  // The same scene drawn twice is byte-identical.
  DrawScene(screen);
  auto again = screen.ReadPixels();
  ASSERT_TRUE(again.ok());
  EXPECT_EQ(again->Pix, got->Pix);
}

}  // namespace
}  // namespace platform
