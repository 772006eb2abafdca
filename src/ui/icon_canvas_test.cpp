#include "ui/icon_canvas.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "platform/recorder.h"

namespace ui {
namespace {

constexpr Color kRed{255, 0, 0, 255};
constexpr Color kBlue{0, 0, 255, 0};  // the alpha byte is never read

// The canvas as rows of '#' (alpha 1), '.' (alpha 0) and '+' (between).
std::vector<std::string> rows(const iconCanvas& c) {
  std::vector<std::string> out;
  for (int y = 0; y < c.h; y++) {
    std::string r;
    for (int x = 0; x < c.w; x++) {
      const double a = c.pix[4 * static_cast<size_t>(y * c.w + x) + 3];
      r += a == 1 ? '#' : a == 0 ? '.' : '+';
    }
    out.push_back(r);
  }
  return out;
}

int covered(const iconCanvas& c) {
  int n = 0;
  for (size_t i = 3; i < c.pix.size(); i += 4) n += c.pix[i] > 0;
  return n;
}

TEST(IconCanvas, BlendIsSourceOverOnPremultipliedValues) {
  iconCanvas c = newIconCanvas(4, 2);
  ASSERT_EQ(c.pix.size(), 32u);
  // Outside the canvas or with coverage 0 or below: nothing.
  for (auto [x, y] : {std::pair{-1, 0}, {0, -1}, {4, 0}, {0, 2}}) c.blend(x, y, kRed, 1);
  c.blend(0, 0, kRed, 0);
  c.blend(0, 0, kRed, -1);
  c.blend(0, 0, kRed, std::nan(""));
  EXPECT_EQ(covered(c), 0);
  // Full coverage replaces colour with bytes / 255 and alpha with 1, whatever the alpha byte.
  c.blend(1, 0, Color{51, 102, 255, 0}, 1);
  EXPECT_EQ(std::vector<double>(c.pix.begin() + 4, c.pix.begin() + 8), (std::vector<double>{0.2, 0.4, 1, 1}));
  // Coverage 2 acts as 1.
  c.blend(1, 0, kBlue, 2);
  EXPECT_EQ(std::vector<double>(c.pix.begin() + 4, c.pix.begin() + 8), (std::vector<double>{0, 0, 1, 1}));
  // Half coverage over empty leaves colour x a and alpha a; twice over gives 0.75.
  c.blend(2, 1, kRed, 0.5);
  EXPECT_EQ(c.pix[4 * 6 + 0], 0.5);
  EXPECT_EQ(c.pix[4 * 6 + 3], 0.5);
  c.blend(2, 1, kRed, 0.5);
  EXPECT_EQ(c.pix[4 * 6 + 0], 0.75);
  EXPECT_EQ(c.pix[4 * 6 + 3], 0.75);
  EXPECT_EQ(newIconCanvas(-3, 5).pix.size(), 0u);
}

TEST(IconCanvas, DiscsRingsAndLines) {
  iconCanvas c = newIconCanvas(7, 7);
  c.fillCircle(3, 3, 0, kRed);  // radius 0 at integer coordinates: one pixel
  EXPECT_EQ(covered(c), 1);
  EXPECT_EQ(c.pix[4 * (3 * 7 + 3) + 3], 1);
  c = newIconCanvas(7, 7);
  c.fillCircle(3, 3, 2, kRed);
  EXPECT_EQ(rows(c), (std::vector<std::string>{".......", "...#...", "..###..", ".#####.", "..###..", "...#...",
                                               "......."}));
  c = newIconCanvas(7, 7);
  c.ring(3, 3, 2, 1, kRed);  // |d - 2| <= 0.5
  EXPECT_EQ(rows(c), (std::vector<std::string>{".......", "..###..", ".#...#.", ".#...#.", ".#...#.", "..###..",
                                               "......."}));
  // A line whose ends meet is a disc of diameter width.
  iconCanvas a = newIconCanvas(9, 9), b = newIconCanvas(9, 9);
  a.line(4, 4, 4, 4, 6, kRed);
  b.fillCircle(4, 4, 3, kRed);
  EXPECT_EQ(a.pix, b.pix);
  EXPECT_EQ(covered(a), 29);
  // A horizontal line with round caps.
  c = newIconCanvas(9, 5);
  c.line(2, 2, 6, 2, 2, kRed);
  EXPECT_EQ(rows(c), (std::vector<std::string>{".........", "..#####..", ".#######.", "..#####..", "........."}));
  // Shapes reaching past the edges are clipped; later shapes replace earlier ones.
  c = newIconCanvas(4, 4);
  c.fillCircle(-1, -1, 2.5, kRed);
  c.fillCircle(100, 100, 1e6, kBlue);
  EXPECT_EQ(covered(c), 16);
  EXPECT_EQ(c.pix[0], 0);
  EXPECT_EQ(c.pix[2], 1);
}

TEST(IconCanvas, SoftGlowAccumulates) {
  iconCanvas c = newIconCanvas(5, 1);
  c.softGlow(0, 0, 4, 0.5, kRed);
  // (1 - d / 4)^2 * 0.5 at d = 0, 1, 2, 3, 4.
  const double want[] = {0.5, 0.28125, 0.125, 0.03125, 0};
  for (int x = 0; x < 5; x++) EXPECT_DOUBLE_EQ(c.pix[4 * x + 3], want[x]) << x;
  c.softGlow(0, 0, 4, 0.5, kRed);
  EXPECT_DOUBLE_EQ(c.pix[3], 0.75);
  // A radius of 0 paints nothing rather than a NaN.
  iconCanvas z = newIconCanvas(3, 3);
  z.softGlow(1, 1, 0, 1, kRed);
  EXPECT_EQ(covered(z), 0);
  EXPECT_EQ(z.pix, newIconCanvas(3, 3).pix);
}

TEST(IconCanvas, DashRingPaintsNDashesWithGaps) {
  iconCanvas c = newIconCanvas(120, 120);
  c.dashRing(60, 60, 50, 4, 8, kRed);
  // Walk the circle of radius 50: 8 runs of covered angle, each about 55 % of its 45 degrees.
  int runs = 0, on = 0;
  bool prev = false, first = false;
  const int steps = 3600;
  for (int s = 0; s < steps; s++) {
    const double t = 2 * std::numbers::pi * s / steps;
    const int x = static_cast<int>(std::lround(60 + 50 * std::cos(t))), y = static_cast<int>(std::lround(60 + 50 * std::sin(t)));
    const bool hit = c.pix[4 * static_cast<size_t>(y * 120 + x) + 3] > 0;
    if (s == 0) first = hit;
    if (hit && !prev) runs++;
    on += hit;
    prev = hit;
  }
  if (first && prev) runs--;  // the run across angle 0 counted twice
  EXPECT_EQ(runs, 8);
  // Each dash also gains its two round caps of radius 2.
  EXPECT_NEAR(static_cast<double>(on) / steps, 0.55 + 8 * 4.0 / (2 * std::numbers::pi * 50), 0.02);
  // Gaps: the middle of each gap (angle 2 pi (i + 0.775) / 8) is empty.
  for (int i = 0; i < 8; i++) {
    const double t = 2 * std::numbers::pi * (i + 0.775) / 8;
    const int x = static_cast<int>(std::lround(60 + 50 * std::cos(t))), y = static_cast<int>(std::lround(60 + 50 * std::sin(t)));
    EXPECT_EQ(c.pix[4 * static_cast<size_t>(y * 120 + x) + 3], 0) << i;
  }
  iconCanvas none = newIconCanvas(10, 10);
  none.dashRing(5, 5, 3, 2, 0, kRed);
  EXPECT_EQ(covered(none), 0);
}

TEST(IconCanvas, PolygonsUseTheEvenOddRuleOnPixelCentres) {
  // A square 1..4 covers the centres 1.5, 2.5, 3.5.
  iconCanvas c = newIconCanvas(6, 6);
  c.fillPoly({{1, 1}, {4, 1}, {4, 4}, {1, 4}}, kRed);
  EXPECT_EQ(rows(c), (std::vector<std::string>{"......", ".###..", ".###..", ".###..", "......", "......"}));
  // A pentagram: the doubly wound centre stays empty.
  iconCanvas s = newIconCanvas(100, 100);
  std::vector<iconPt> star;
  for (int i = 0; i < 5; i++) {
    const double t = -std::numbers::pi / 2 + i * 4 * std::numbers::pi / 5;
    star.push_back({50 + 45 * std::cos(t), 50 + 45 * std::sin(t)});
  }
  s.fillPoly(star, kRed);
  EXPECT_EQ(s.pix[4 * (50 * 100 + 50) + 3], 0);
  EXPECT_EQ(s.pix[4 * (15 * 100 + 50) + 3], 1);  // inside the top point
  EXPECT_TRUE(iconPIP(star, 50, 15));
  EXPECT_FALSE(iconPIP(star, 50, 50));
  EXPECT_FALSE(iconPIP({}, 0, 0));
  iconCanvas e = newIconCanvas(4, 4);
  e.fillPoly({}, kRed);
  EXPECT_EQ(covered(e), 0);
}

TEST(IconCanvas, RoundRectCutsItsCorners) {
  iconCanvas c = newIconCanvas(8, 8);
  c.roundRect(0, 0, 8, 8, 2, kRed);
  EXPECT_EQ(rows(c), (std::vector<std::string>{".######.", "########", "########", "########", "########",
                                               "########", "########", ".######."}));
  // Radius 0 is the plain rectangle of pixel centres inside it.
  c = newIconCanvas(8, 8);
  c.roundRect(1, 1, 3, 2, 0, kRed);
  EXPECT_EQ(covered(c), 2);
}

TEST(IconCanvas, ReductionAveragesBlocks) {
  iconCanvas c = newIconCanvas(120, 120);
  const iconImage empty = c.toRGBA(3);
  EXPECT_EQ(empty.w, 40);
  EXPECT_EQ(empty.h, 40);
  EXPECT_EQ(empty.pix.size(), 40u * 40 * 4);
  // Blocks with 4, 5 and 9 of their 9 pixels fully covered in red.
  iconCanvas b = newIconCanvas(9, 4);
  for (int i = 0; i < 4; i++) b.blend(i % 3, i / 3, kRed, 1);
  for (int i = 0; i < 5; i++) b.blend(3 + i % 3, i / 3, kRed, 1);
  for (int i = 0; i < 9; i++) b.blend(6 + i % 3, i / 3, Color{10, 20, 30, 0}, 1);
  const iconImage o = b.toRGBA(3);
  ASSERT_EQ(o.w, 3);
  ASSERT_EQ(o.h, 1);  // the fourth row is dropped
  EXPECT_EQ(std::vector<uint8_t>(o.pix.begin(), o.pix.end()),
            (std::vector<uint8_t>{113, 0, 0, 113, 141, 0, 0, 141, 10, 20, 30, 255}));
  EXPECT_EQ(b.toRGBA(0).pix.size(), 0u);
  EXPECT_EQ(b.toRGBA(1).w, 9);

  // The bytes go to the image as premultiplied pixels: reading back gives straight alpha.
  platform::Recorder rec;
  platform::ScopedRenderer scope(&rec);
  const platform::Image img = o.toImage();
  EXPECT_EQ(img.Width(), 3);
  EXPECT_EQ(img.Height(), 1);
  auto px = img.ReadPixels();
  ASSERT_TRUE(px.ok());
  EXPECT_EQ(px->At(0, 0), (Color{255, 0, 0, 113}));
  EXPECT_EQ(px->At(2, 0), (Color{10, 20, 30, 255}));
}

}  // namespace
}  // namespace ui
