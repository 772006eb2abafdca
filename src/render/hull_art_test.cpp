// Team colours, hull art tables, the bounded sprite cache and the widget text helpers.
#include <gtest/gtest.h>

#include "platform/recorder.h"
#include "render/colors.h"
#include "render/hull_art.h"

namespace render {
namespace {

TEST(Colors, FreqHuesAndTheBenchedGrey) {
  struct Case {
    int64_t freq;
    Color want;
  };
  // Hue 205 (blue), 342.508 (pink), 120.016 (green); every negative freq the same grey-blue.
  for (const Case& c : {Case{0, hsv(205, 0.6, 1)}, Case{1, hsv(342.508, 0.6, 1)}, Case{2, hsv(120.016, 0.6, 1)},
                        Case{-1, {120, 126, 150, 255}}, Case{-99, {120, 126, 150, 255}}}) {
    EXPECT_EQ(freqColor(c.freq), c.want) << c.freq;
  }
  EXPECT_EQ(freqColor(0), (Color{102, 191, 255, 255}));
  EXPECT_EQ(clampLvl(0), 1);
  EXPECT_EQ(clampLvl(5), 3);
}

TEST(HullArt, BoundsSizesAndNozzles) {
  EXPECT_EQ(hullDesignBounds("warbird"), (designBounds{-1.35, -1.6, 1.35, 0.92}));
  EXPECT_EQ(hullDesignBounds("shark"), (designBounds{-0.75, -1.1, 0.75, 1.3}));
  EXPECT_EQ(hullDesignBounds("no such hull"), (designBounds{-1, -1, 1, 1}));
  EXPECT_EQ(hullSpritePx(16), 64);
  EXPECT_EQ(enginesFor("warbird").size(), 2u);
  ASSERT_EQ(enginesFor("no such hull").size(), 1u);
  EXPECT_EQ(enginesFor("no such hull")[0].Y, 0.85);
  EXPECT_EQ(hullDesigns().size(), 8u);
}

TEST(HullArt, TeamAlphaReachesOnlyTheTeamColours) {
  const auto pal = hullPalette(Color{200, 100, 40, 128});
  for (int i = 0; i < 7; i++) EXPECT_EQ(pal[i].A, (i == 3 || i == 4) ? 128 : 255) << i;
  EXPECT_EQ(pal[3], (Color{150, 75, 30, 128}));
  EXPECT_EQ(pal[4], (Color{230, 185, 158, 128}));
}

TEST(HullArt, LocalPointsTurnWithTheHeading) {
  snapshot::Ship s;
  s.Pos = {100, 100};
  s.Stats.Radius = 10;
  s.Angle = 0;
  sim::Vec2 nose = shipLocalToWorld(s, 0, -1);  // nose up the screen at heading 0
  EXPECT_NEAR(nose.X, 100, 1e-9);
  EXPECT_NEAR(nose.Y, 90, 1e-9);
  s.Angle = std::acos(-1) / 2;  // a quarter turn clockwise: the nose points right
  nose = shipLocalToWorld(s, 0, -1);
  EXPECT_NEAR(nose.X, 110, 1e-9);
  EXPECT_NEAR(nose.Y, 100, 1e-9);
}

TEST(SpriteCache, SharesRaisedSizesAndStaysBounded) {
  platform::Recorder rec;
  platform::ScopedRenderer scope(&rec);
  sprites().entries.clear();
  sprites().pixels = 0;
  const Color blue = freqColor(0);
  platform::Image a = spriteFor(blue, "javelin", 10);
  platform::Image b = spriteFor(blue, "javelin", 16);
  EXPECT_EQ(a, b);
  EXPECT_EQ(a.Width(), 16);
  EXPECT_EQ(sprites().entries.size(), 1u);
  // An unknown hull is painted as the warbird (four polygons, two mirrored, and three discs).
  rec.Reset();
  spriteFor(blue, "zeppelin", 64);
  EXPECT_EQ(sprites().entries.size(), 2u);
  int polys = 0, discs = 0;
  for (const auto& c : rec.Calls()) {
    polys += c.Op == platform::CallOp::DrawTriangles;
    discs += c.Op == platform::CallOp::FillCircle;
  }
  EXPECT_EQ(polys, 6);
  EXPECT_EQ(discs, 3);
  // Names and radii come from the server: edges are capped and the cache never outgrows its budget.
  EXPECT_EQ(spriteFor(blue, "warbird", 1 << 30).Width(), kMaxSpritePx);
  for (int i = 0; i < 2000; i++) spriteFor(blue, "hull" + std::to_string(i), 256);
  EXPECT_LE(sprites().pixels, kMaxSpriteCachePixels);
  EXPECT_LE(static_cast<int64_t>(sprites().entries.size()), kMaxSpriteCachePixels / (256 * 256));
}

TEST(HullArt, WireframeFitsTheBox) {
  platform::Recorder rec;
  platform::ScopedRenderer scope(&rec);
  platform::Image img = platform::NewImage(200, 200);
  const platform::Rect r = strokeHullWireframe(img, "shark", {0, 0, 128, 128}, 1, Color{255, 255, 255, 255});
  // 100 px of room; the shark is 1.5 wide and 2.4 tall, so it is 100 px tall, centred.
  EXPECT_EQ(r, (platform::Rect{32, 14, 95, 114}));
  EXPECT_EQ(rec.Calls().size(), 8u + 6 + 4);
  rec.Reset();
  const platform::Rect u = strokeHullWireframe(img, "nope", {0, 0, 128, 128}, 1, Color{});
  EXPECT_TRUE(rec.Calls().empty());
  EXPECT_EQ(u, (platform::Rect{14, 14, 114, 114}));
}

}  // namespace
}  // namespace render
