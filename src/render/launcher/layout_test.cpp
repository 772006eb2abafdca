/*
 * Pins the launcher's rectangles to exact pixels for given view sizes, pages and themes. Each test
 * sets the view size and page on a bare Game, asks for the layout and compares it with numbers
 * worked out by hand. Counting the filled rectangles as well catches one that leaks in from
 * another page.
 */
#include "render/launcher/layout.h"

#include <gtest/gtest.h>

#include "render/game.h"

namespace render {
namespace {

// Every rectangle of the layout, in field order.
std::vector<Rect> all(const lcLayout& l) {
  // A rectangle added to lcLayout must be added here too, or the counts miss it. The page counts
  // 3, 5, 6 and 8 add up to the 22 listed.
  return {l.homeSingle, l.homeMulti,   l.homeQuit,     l.mpOnline,      l.mpDirect,      l.mpHost,
          l.mpBack,     l.mpUpdate,    l.connAddr,     l.connName,      l.connToken,     l.connForget,
          l.connGo,     l.connBack,    l.hostName,     l.hostPort,      l.hostMapCycle,  l.hostModeCycle,
          l.hostBotsCycle, l.hostMaxCycle, l.hostStart, l.hostBack};
}

int filled(const lcLayout& l) {
  int n = 0;
  for (const Rect& r : all(l)) n += !r.Empty();
  return n;
}

// No theme is set, so the home column is centred: 1280 / 2 = 640, and 640 - 160 = 480 is its left
// edge.
TEST(LauncherLayout, PagesOn1280x720) {
  Game g;
  g.viewW = 1280;
  g.viewH = 720;
  g.lcPage = 0;
  lcLayout l = g.launcherLayout();
  EXPECT_EQ(l.homeSingle, (Rect{480, 320, 800, 376}));
  EXPECT_EQ(l.homeMulti, (Rect{480, 394, 800, 450}));
  EXPECT_EQ(l.homeQuit, (Rect{480, 486, 800, 542}));
  EXPECT_EQ(filled(l), 3);

  g.lcPage = 1;
  l = g.launcherLayout();
  EXPECT_EQ(l.mpOnline, (Rect{480, 280, 800, 336}));
  EXPECT_EQ(l.mpDirect, (Rect{480, 354, 800, 410}));
  EXPECT_EQ(l.mpHost, (Rect{480, 428, 800, 484}));
  EXPECT_EQ(l.mpBack, (Rect{480, 520, 800, 576}));
  EXPECT_EQ(l.mpUpdate, (Rect{480, 594, 800, 650}));
  EXPECT_EQ(filled(l), 5);

  g.lcPage = 3;
  l = g.launcherLayout();
  EXPECT_EQ(l.hostName, (Rect{380, 240, 630, 280}));
  EXPECT_EQ(l.hostPort, (Rect{650, 240, 900, 280}));
  EXPECT_EQ(l.hostMapCycle, (Rect{380, 316, 630, 356}));
  EXPECT_EQ(l.hostModeCycle, (Rect{650, 316, 900, 356}));
  EXPECT_EQ(l.hostBotsCycle, (Rect{380, 392, 630, 432}));
  EXPECT_EQ(l.hostMaxCycle, (Rect{650, 392, 900, 432}));
  EXPECT_EQ(l.hostStart, (Rect{380, 512, 630, 564}));
  EXPECT_EQ(l.hostBack, (Rect{650, 512, 900, 564}));
  EXPECT_EQ(filled(l), 8);

  // Page 2 and every unknown number give the connect page.
  for (int page : {2, 4, -1, 99}) {
    // The same Game is reused, so the count of 6 also shows that nothing stays filled from the
    // page before.
    g.lcPage = page;
    l = g.launcherLayout();
    EXPECT_EQ(l.connAddr, (Rect{430, 264, 850, 304})) << page;
    EXPECT_EQ(l.connName, (Rect{430, 334, 850, 374})) << page;
    EXPECT_EQ(l.connToken, (Rect{430, 404, 730, 444})) << page;
    EXPECT_EQ(l.connForget, (Rect{740, 404, 850, 444})) << page;
    EXPECT_EQ(l.connGo, (Rect{430, 506, 630, 558})) << page;
    EXPECT_EQ(l.connBack, (Rect{650, 506, 850, 558})) << page;
    EXPECT_EQ(filled(l), 6) << page;
  }
}

TEST(LauncherLayout, OnlyTheHomeColumnFollowsTheThemeShift) {
  Game g;
  g.viewW = 1280;
  g.viewH = 720;
  g.setLauncherStyle("hangar");  // shift -0.24 of 1280 = -307.2, truncated to -307
  g.lcPage = 0;
  // 640 - 307 = 333 is the column's middle, hence 173 to 493; the vertical places do not change.
  EXPECT_EQ(g.launcherLayout().homeSingle, (Rect{173, 320, 493, 376}));
  g.lcPage = 1;
  EXPECT_EQ(g.launcherLayout().mpOnline, (Rect{480, 280, 800, 336}));
  g.lcPage = 2;
  EXPECT_EQ(g.launcherLayout().connAddr, (Rect{430, 264, 850, 304}));
}

// Fractions of a pixel must not move anything: rounding the halves to the nearest pixel would give
// 641 and 361 and shift the column, while truncation gives the same rectangle as 1280 x 720.
TEST(LauncherLayout, HalvesAreTakenOfTheTruncatedView) {
  Game g;
  g.viewW = 1281.9;  // 1281 / 2 = 640
  g.viewH = 721.5;   // 721 / 2 = 360
  g.lcPage = 0;
  EXPECT_EQ(g.launcherLayout().homeSingle, (Rect{480, 320, 800, 376}));
}

// The panel is 640 ± 230 by 360 ± 86. Its buttons stand 24 in from the sides and 12 apart, which
// leaves each 200 wide.
TEST(LauncherLayout, ForgetPilotOverlay) {
  Game g;
  g.viewW = 1280;
  g.viewH = 720;
  const lcConfirm c = g.lcConfirmRects();
  EXPECT_EQ(c.panel, (Rect{410, 274, 870, 446}));
  EXPECT_EQ(c.forget, (Rect{434, 390, 634, 430}));
  EXPECT_EQ(c.cancel, (Rect{646, 390, 846, 430}));
}

}  // namespace
}  // namespace render
