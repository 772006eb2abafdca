// The log charts on the recording renderer: scales, the not-enough cases, the read-out's point and
// box placement, the rankings' order and bars, and the scroll thumb.
#include "ui/chart.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <utility>
#include <string>
#include <vector>

#include "platform/recorder.h"
#include "ui/fixture_test.h"

namespace ui {
namespace {

using platform::Call;
using platform::CallOp;

constexpr Rect kArea{24, 244, 736, 430};  // the page's chart area at x0 = 0
constexpr Color kCol{255, 225, 130, 255};
constexpr const char* kNotEnough = "not enough data yet - fight a few rounds";

// Queries over what the recorder has logged. The pointers lead into its list, so the tests use
// them before they reset it or draw again.
struct ChartTest : KitFixture {
  std::vector<const Call*> calls(CallOp op) const {
    std::vector<const Call*> out;
    for (const Call& c : rec.Calls()) {
      if (c.Op == op) out.push_back(&c);
    }
    return out;
  }
  const Call* textCall(std::string_view s) const {
    for (const Call& c : rec.Calls()) {
      if (c.Op == CallOp::DrawText && c.Text == s) return &c;
    }
    return nullptr;
  }
  // Judges only the first call with exactly this text, so a string drawn twice is checked at its
  // first place. Positions are compared exactly, as they come from whole pixels.
  bool textAt(std::string_view s, int x, int y) const {
    const Call* c = textCall(s);
    return c && c->Args[0] == static_cast<float>(x) && c->Args[1] == static_cast<float>(y);
  }
};

TEST(Chart, KillDeathRatio) {
  // A zero death count gives the kills themselves, so 0/0 is 0 and not NaN. The quotients are
  // exact in binary, which lets the test use plain equality.
  struct Case {
    int64_t k, d;
    double want;
  } cases[] = {{3, 0, 3}, {3, 2, 1.5}, {0, 0, 0}, {0, 4, 0}};
  for (const Case& c : cases) EXPECT_EQ(kdRatio(c.k, c.d), c.want) << c.k << "/" << c.d;
}

TEST_F(ChartTest, LineChartNeedsTwoPointsAndSomethingAboveZero) {
  // The first two fail on the number of points, the last two on the scale: the peak is sought from
  // 0 upwards, so negative points leave it at 0.
  const std::vector<double> none, one{5}, zeros{0, 0, 0}, negative{-3, -1};
  for (const std::vector<double>* pts : {&none, &one, &zeros, &negative}) {
    rec.Reset();
    const lineSeries s[] = {{*pts, kCol, "credits"}};
    drawLineChart(screen, kArea, s);
    // The message sits 12 right of and 24 below the area's corner: 24 + 12 = 36, 244 + 24 = 268.
    EXPECT_TRUE(textAt(kNotEnough, 36, 268)) << pts->size();
    EXPECT_TRUE(calls(CallOp::FillPath).empty());
    EXPECT_FALSE(textCall("credits")) << "no legend without a chart";
  }
}

TEST_F(ChartTest, LineChartScalesEverySeriesToTheCommonMaximum) {
  // Four points set the x step and the 4 sets the y scale for both series, so the two deaths
  // points cover only the first third of the width.
  const std::vector<double> kills{0, 1, 2, 4}, deaths{1, 2};
  const lineSeries s[] = {{kills, {120, 220, 140, 255}, "kills"}, {deaths, {235, 120, 120, 255}, "deaths"}};
  drawLineChart(screen, kArea, s);
  // One anti-aliased fill per series, a quad a segment.
  const auto fills = calls(CallOp::FillPath);
  ASSERT_EQ(fills.size(), 2u);
  ASSERT_EQ(fills[0]->Path.Subpaths.size(), 2u) << "0, 1, 2 lie on one line: one quad";
  ASSERT_EQ(fills[1]->Path.Subpaths.size(), 1u) << "a shorter series spreads over the same x scale";
  EXPECT_TRUE(fills[1]->AntiAlias);
  EXPECT_EQ(fills[1]->Col, (Color{235, 120, 120, 255}));
  // The centre of a segment: the corners lie half a width to either side of its ends, so the
  // offsets cancel in the mean.
  const auto mid = [](const Call* m, size_t seg) {
    double x = 0, y = 0;
    for (const platform::PathPoint& p : m->Path.Subpaths[seg]) x += p.X, y += p.Y;
    return std::pair{x / 4, y / 4};
  };
  // Points sit 6 px inside the frame; x steps by (712 - 12) / (4 - 1), y by (186 - 12) / 4 a unit.
  const auto pt = [](double j, double v) { return std::pair{30 + j * 700 / 3, 424 - v * 174 / 4}; };
  struct Case {
    size_t fill, seg;
    // Centres in index and value: the merged quad runs from (0, 0) to (2, 2), so its centre is (1,
    // 1), or x 263.3 and y 380.5 in pixels. The next runs from (2, 2) to (3, 4), centre (2.5, 3).
    std::pair<double, double> want;
  } cases[] = {{0, 0, pt(1, 1)}, {0, 1, pt(2.5, 3)}, {1, 0, pt(0.5, 1.5)}};
  for (const Case& c : cases) {
    ASSERT_EQ(fills[c.fill]->Path.Subpaths[c.seg].size(), 4u);
    const auto [x, y] = mid(fills[c.fill], c.seg);
    EXPECT_NEAR(x, c.want.first, 1e-3) << c.fill << "/" << c.seg;
    EXPECT_NEAR(y, c.want.second, 1e-3) << c.fill << "/" << c.seg;
  }
  const std::vector<platform::PathPoint>& q = fills[1]->Path.Subpaths[0];
  // Corners 0 and 3 are the two sides of the segment's start, so their distance is the line's
  // width.
  EXPECT_NEAR(std::hypot(q[0].X - q[3].X, q[0].Y - q[3].Y), 1.8, 1e-4) << "1.8 px wide";
  EXPECT_TRUE(textAt("4", 28, 258));
  EXPECT_TRUE(textAt("kills", 32, 424));
  // The legend advances by 7 px a character and a gap of 18: "kills" takes 35.
  EXPECT_TRUE(textAt("deaths", 32 + 35 + 18, 424));
}

TEST_F(ChartTest, TooltipPicksTheNearestPointAndItsEntry) {
  const std::vector<double> credits{100, 250, 400, 900};
  // The series runs oldest first and this list newest first, so point 0 belongs to when[3] and
  // point 3 to when[0].
  const std::vector<std::string> when{"12:00:03", "12:00:02", "12:00:01", "12:00:00"};  // newest first
  const auto whenOf = [&](size_t k) { return std::string_view(when[k]); };
  struct Case {
    int cursorX;
    std::string first, second;
    int boxLeft;
  } cases[] = {
      {24, "credits: 100", "12:00:00", 40},               // the left edge: the oldest point
      {262, "credits: 250", "12:00:01", 273},             // nearest to the second point (x 263.3)
      {735, "credits: 900", "12:00:03", 730 - 10 - 100},  // the right edge: the newest, box flipped
  };
  // The index is (cursor - 30) / 700 * 3 + 0.5, clamped to 0..3: 262 gives 1.49, so point 1. At
  // point 3 the guide is at x 730, and a box to its right would end at 840, past the edge at 736,
  // so it goes left.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cursorX);
    moveTo(c.cursorX, 300);
    tick();
    // Cleared after the tick, so only the read-out's own calls are counted.
    rec.Reset();
    drawChartTooltip(screen, kArea, credits, whenOf, when.size(), "credits", kCol);
    const auto guide = calls(CallOp::StrokeLine);
    ASSERT_EQ(guide.size(), 1u);
    EXPECT_FALSE(guide[0]->AntiAlias);
    EXPECT_FLOAT_EQ(guide[0]->Args[1], 244);
    EXPECT_FLOAT_EQ(guide[0]->Args[3], 430);
    EXPECT_TRUE(textAt(c.first, c.boxLeft + 8, 266));
    EXPECT_TRUE(textAt(c.second, c.boxLeft + 8, 280));
    const auto box = calls(CallOp::FillRect);
    ASSERT_EQ(box.size(), 1u);
    EXPECT_FLOAT_EQ(box[0]->Args[0], static_cast<float>(c.boxLeft));
    // The wider line sets the width: "credits: 900" has 12 characters, 84 + 16 = 100, while the
    // time needs only 72.
    EXPECT_FLOAT_EQ(box[0]->Args[2], static_cast<float>(7 * c.first.size() + 16));
    EXPECT_FLOAT_EQ(box[0]->Args[1], 252);
    EXPECT_FLOAT_EQ(box[0]->Args[3], 34);
  }
  // The dot of the newest point is at the top of the scale.
  const auto dot = calls(CallOp::FillCircle);
  ASSERT_EQ(dot.size(), 1u);
  EXPECT_FLOAT_EQ(dot[0]->Args[1], 250);
}

TEST_F(ChartTest, TooltipFormatsAndItsSilentCases) {
  // At x 700 the index is 670 / 700 + 0.5 = 1.46, so the second point is read. With 0 entries its
  // list index is -2, and the null whenOf is not called.
  const std::vector<double> kd{0.5, 1.25};
  moveTo(700, 300);
  tick();
  // The read-out of the ratio keeps two decimals; no entries leave the second line empty.
  drawChartTooltip(screen, kArea, kd, nullptr, 0, "K/D", kCol);
  EXPECT_TRUE(textCall("K/D: 1.25"));
  EXPECT_EQ(calls(CallOp::DrawText).size(), 1u);

  const std::vector<double> one{5}, zeros{0, 0};
  for (const std::vector<double>* pts : {&one, &zeros}) {
    rec.Reset();
    drawChartTooltip(screen, kArea, *pts, nullptr, pts->size(), "credits", kCol);
    // Not even the guide line: both series are turned down before anything is drawn.
    EXPECT_TRUE(rec.Calls().empty());
  }
  moveTo(10, 300);  // outside the chart
  tick();
  rec.Reset();
  drawChartTooltip(screen, kArea, kd, nullptr, 2, "K/D", kCol);
  EXPECT_TRUE(rec.Calls().empty());
}

TEST_F(ChartTest, RankBarsSortByCountThenNameAndShowFive) {
  EXPECT_EQ(rankOf({{"Vega", 4}, {"Rook", 4}, {"Mauler", 2}})[0].name, "Rook");
  // The same rectangle that drawRivals gives its left half for kArea, whose middle is at x 380.
  const Rect panel{32, 252, 372, 422};
  drawRankBars(screen, panel, "YOU KILLED",
               {{"Vega", 4}, {"Rook", 4}, {"Mauler", 2}, {"Ace", 1}, {"Bolt", 1}, {"Zed", 1}, {"AVeryLongPilotName", 3}},
               {120, 220, 140, 255});
  EXPECT_TRUE(textAt("YOU KILLED", 32, 264));
  EXPECT_TRUE(textAt("Rook", 34, 282));
  EXPECT_TRUE(textAt("Vega", 34, 304));
  // Cut to 12 characters in all, ten of the name and two dots.
  EXPECT_TRUE(textAt("AVeryLongP..", 34, 326));
  EXPECT_TRUE(textAt("Mauler", 34, 348));
  // Three names share the count 1, but only one row is left, and "Ace" comes first in byte order.
  EXPECT_TRUE(textAt("Ace", 34, 370));
  EXPECT_FALSE(textCall("Bolt"));
  EXPECT_FALSE(textCall("Zed"));
  // Vega's count is also "4"; this finds Rook's, drawn first, at 372 - 22 = 350.
  EXPECT_TRUE(textAt("4", 350, 282));
  const auto bars = calls(CallOp::FillRect);
  ASSERT_EQ(bars.size(), 5u);
  EXPECT_FLOAT_EQ(bars[0]->Args[2], 280) << "the top bar is 60 px shorter than the panel";
  EXPECT_FLOAT_EQ(bars[0]->Args[1], 273);
  EXPECT_FLOAT_EQ(bars[0]->Args[3], 12);
  // Mauler has 2 of the top 4, so half of 280.
  EXPECT_FLOAT_EQ(bars[3]->Args[2], 140);
  EXPECT_EQ(bars[0]->Col, (Color{42, 78, 49, 90})) << "(120, 220, 140) at alpha 90, premultiplied";

  rec.Reset();
  // Both rankings are empty, so each half shows its title and the placeholder.
  drawRivals(screen, kArea, logStats{});
  EXPECT_TRUE(textAt("KILLED YOU", 388, 264));
  EXPECT_EQ(std::count_if(rec.Calls().begin(), rec.Calls().end(),
                          [](const Call& c) { return c.Op == CallOp::DrawText && c.Text == "(none yet)"; }),
            2);
}

TEST_F(ChartTest, ScrollThumb) {
  const Rect track{726, 444, 736, 606};
  struct Case {
    int64_t total, visible, offset;
    int top, height;  // 0 height: no thumb
  } cases[] = {
      {0, 9, 0, 0, 0},        {9, 9, 0, 0, 0},
      {500, 9, 0, 444, 16},   {500, 9, 491, 590, 16},   // never shorter than 16 px
      {18, 9, 9, 525, 81},    {18, 9, 40, 525, 81},     // an offset past the end stays in the track
      {18, 9, -5, 444, 81},
  };
  for (const Case& c : cases) {
    // Total and offset in one number, different for each case.
    SCOPED_TRACE(c.total * 1000 + c.offset);
    rec.Reset();
    drawListScrollbar(screen, track, c.total, c.visible, c.offset);
    const auto rects = calls(CallOp::FillRect);
    ASSERT_EQ(rects.size(), c.height ? 2u : 1u);
    EXPECT_EQ(rects[0]->Col, (Color{26, 30, 46, 220}));
    if (!c.height) continue;
    EXPECT_FLOAT_EQ(rects[1]->Args[1], static_cast<float>(c.top));
    EXPECT_FLOAT_EQ(rects[1]->Args[3], static_cast<float>(c.height));
    EXPECT_FLOAT_EQ(rects[1]->Args[2], 10);
  }
}

}  // namespace
}  // namespace ui
