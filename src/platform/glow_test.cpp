#include "platform/glow.h"

#include <gtest/gtest.h>

#include "platform/polygon.h"
#include "platform/recorder.h"

namespace platform {
namespace {

Color Pixel(const std::vector<uint8_t>& pix, int size, int x, int y) {
  const uint8_t* p = &pix[(static_cast<size_t>(y) * size + x) * 4];
  return {p[0], p[1], p[2], p[3]};
}

TEST(Glow, TexturesHaveTheirProfiles) {
  auto dot = DotPixels();
  ASSERT_EQ(dot.size(), 32u * 32 * 4);
  EXPECT_EQ(Pixel(dot, 32, 15, 16), (Color{255, 255, 255, 255}));
  EXPECT_EQ(Pixel(dot, 32, 0, 0), (Color{}));
  EXPECT_EQ(Pixel(dot, 32, 31, 31), (Color{}));
  // Column 30 of the middle row lies at d = 0.9068: (1 - d) / 0.18 of 255, truncated.
  EXPECT_EQ(Pixel(dot, 32, 30, 16).A, 132);

  auto glow = GlowPixels();
  EXPECT_EQ(Pixel(glow, 96, 48, 48), (Color{247, 247, 247, 247}));
  EXPECT_EQ(Pixel(glow, 96, 0, 48), (Color{}));

  auto vig = VignettePixels();
  EXPECT_EQ(Pixel(vig, 160, 80, 80), (Color{}));  // transparent inside 0.45 of the half-width
  EXPECT_EQ(Pixel(vig, 160, 80 + 35, 80), (Color{}));
  EXPECT_EQ(Pixel(vig, 160, 0, 0), (Color{205, 44, 40, 255}));  // d >= 1.25 at the corners
  EXPECT_EQ(Pixel(vig, 160, 159, 159), (Color{205, 44, 40, 255}));

  // Made once and kept; the white sub-image is the centre pixel.
  EXPECT_EQ(DotImage().ID(), DotImage().ID());
  EXPECT_EQ(WhiteSubImage().Bounds(), (Rect{1, 1, 2, 2}));
  EXPECT_EQ(WhiteSubImage().ID(), WhiteImage().ID());
}

TEST(Glow, StampsAreAdditiveLinearQuadsScaledToTheRadius) {
  const Image& glow = GlowImage();  // made before recording, so its pixel upload is not in the log
  Recorder rec;
  ScopedRenderer scope(&rec);
  Image dst = NewImage(100, 100);
  DrawGlow(dst, Color{200, 100, 50, 7}, 30, 40, 0.4, 1);
  DrawGlow(dst, Color{200, 100, 50, 7}, 30, 40, 10, 0);
  EXPECT_TRUE(rec.Calls().empty());

  DrawGlow(dst, Color{255, 102, 51, 7}, 30, 40, 48, 0.5);
  ASSERT_EQ(rec.Calls().size(), 1u);
  const Call& c = rec.Calls()[0];
  EXPECT_EQ(c.Op, CallOp::DrawImage);
  EXPECT_EQ(c.Src, glow.ID());
  GeoM want;
  want.Translate(-18, -8);  // radius 48 draws the 96-pixel glow at its own size
  EXPECT_EQ(c.ImageOpts.Geo, want);
  EXPECT_FLOAT_EQ(c.ImageOpts.Scale.R, 0.5f);
  EXPECT_FLOAT_EQ(c.ImageOpts.Scale.G, 0.2f);
  EXPECT_FLOAT_EQ(c.ImageOpts.Scale.B, 0.1f);
  EXPECT_FLOAT_EQ(c.ImageOpts.Scale.A, 0.5f);  // the colour's own alpha is ignored
  EXPECT_EQ(c.ImageOpts.BlendMode, Blend::Additive);
  EXPECT_EQ(c.ImageOpts.Filtering, Filter::Linear);
}

TEST(Glow, PolygonsAreStraightAlphaAntiAliasedTrianglesFromTheWhitePixel) {
  WhiteSubImage();  // made before recording
  Recorder rec;
  ScopedRenderer scope(&rec);
  Image dst = NewImage(50, 50);
  FillPoly(dst, {{0, 0}, {10, 0}}, Color{255, 0, 0, 255});
  EXPECT_TRUE(rec.Calls().empty());
  FillPoly(dst, {{0, 0}, {10, 0}, {10, 10}, {5, 12}, {0, 10}}, Color{255, 130, 30, 200});
  ASSERT_EQ(rec.Calls().size(), 1u);
  const Call& c = rec.Calls()[0];
  EXPECT_EQ(c.Op, CallOp::DrawTriangles);
  EXPECT_EQ(c.Src, WhiteImage().ID());
  EXPECT_EQ(c.SrcBounds, (Rect{1, 1, 2, 2}));
  EXPECT_TRUE(c.TriangleOpts.AntiAlias);
  EXPECT_EQ(c.TriangleOpts.Mode, ColorMode::Straight);
  EXPECT_EQ(c.TriangleOpts.BlendMode, Blend::Normal);
  EXPECT_EQ(c.Vertices.size(), 5u);
  EXPECT_EQ(c.Indices.size(), 9u);
  for (const Vertex& v : c.Vertices) {
    EXPECT_EQ(v.SrcX, 1);
    EXPECT_EQ(v.SrcY, 1);
    EXPECT_FLOAT_EQ(v.A, 200 / 255.0f);
    EXPECT_FLOAT_EQ(v.G, 130 / 255.0f);
  }
}

}  // namespace
}  // namespace platform
