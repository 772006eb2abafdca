// The minimap: its background made once, the window by zoom and position, the markers, the blink
// and the edge dots for enemies just outside.
#include <gtest/gtest.h>

#include <cmath>

#include "render/colors.h"
#include "render/hud/hud_fixture_test.h"

namespace render::hudtest {
namespace {

// Position of the inset in a 1280 x 720 view. The tests expect it 280 x 210, which leaves 18 px
// free to its right and below it.
constexpr float kLeft = 1280 - 298, kTop = 720 - 228;

// The drawn background: the sub-image's bounds in the picture.
platform::Rect bgWindow(const Scene& s) {
  // The inset is the one image the minimap draws, so the first DrawImage is the right one. Its
  // source bounds are in background pixels, not map units; with no such call the result is a
  // default rectangle.
  for (const Call& c : s.rec.Calls()) {
    if (c.Op == CallOp::DrawImage) return c.SrcBounds;
  }
  return {};
}

TEST(Minimap, BackgroundSizeAndContentsMadeOnce) {
  // The longer side becomes 1280 px and the other follows with its fraction dropped: 4218.88 *
  // 1280 / 6246.4 is about 864.52, so 864. The second case is taller than wide and checks that the
  // scale comes from the longer side, not from the width.
  const struct {
    double w, h;
    int pw, ph;
  } cases[] = {{7280, 4880, 1280, 858}, {4218.88, 6246.4, 864, 1280}, {4000, 3000, 1280, 960}};
  for (const auto& c : cases) {
    Scene s;
    s.g.mapInfo.Width = c.w;
    s.g.mapInfo.Height = c.h;
    s.draw([&](auto& d) { s.g.drawMinimapPhase(d, 0); });
    EXPECT_EQ(s.g.minimapBG.Width(), c.pw) << c.w;
    EXPECT_EQ(s.g.minimapBG.Height(), c.ph) << c.w;
  }

  Scene s;
  s.g.mapInfo.SafeZone = {100, 100, 400, 200};
  s.g.mapInfo.SafeZones = {{1000, 1000, 100, 100}, {0, 0, 0, 50}};  // an empty one is skipped
  s.g.mapInfo.Obstacles = {{0, 0, 4000, 50}};
  s.draw([&](auto& d) { s.g.drawMinimapPhase(d, 0); });
  // The background is made inside the first draw, so its ID can be read only after that.
  const int bg = s.g.minimapBG.ID();
  std::vector<Call> onBG;
  for (const Call& c : s.rec.Calls()) {
    if (c.Dst == bg) onBG.push_back(c);
  }
  // One fill, two safe zones and one wall. The count is asserted first because the checks below
  // index into the list; the order matters too, as walls are painted over zones.
  ASSERT_EQ(onBG.size(), 4u);
  EXPECT_EQ(onBG[0].Op, CallOp::Fill);
  EXPECT_EQ(onBG[0].Col, (Color{0, 0, 0, 150}));
  EXPECT_EQ(onBG[1].Args, (std::vector<float>{32, 32, 128, 64}));  // k = 0.32
  EXPECT_EQ(onBG[1].Col, (Color{70, 200, 110, 200}));
  EXPECT_EQ(onBG[2].Args, (std::vector<float>{320, 320, 32, 32}));
  EXPECT_EQ(onBG[3].Col, (Color{96, 100, 134, 255}));
  EXPECT_FALSE(onBG[3].AntiAlias);

  // A draw records its calls afresh, so a call aimed at the background here would mean that it was
  // painted a second time.
  s.draw([&](auto& d) { s.g.drawMinimapPhase(d, 0); });
  for (const Call& c : s.rec.Calls()) EXPECT_NE(c.Dst, bg) << "made once: " << c.String();
}

TEST(Minimap, WindowByZoomAndPosition) {
  // A side of the window is sqrt((zoom + 15) / 100) of the map's side. Zoom 1 gives sqrt(0.16) =
  // 0.4, so 1600 x 1200 units; centred on (2000, 1500) that starts at (1200, 900), which is (384,
  // 288) in background pixels. Zoom 200 would exceed the map and is held at 1.
  const struct {
    const char* what;
    sim::Vec2 pos;
    int64_t zoom;
    platform::Rect want;  // in background pixels, k = 0.32 on a 4000 x 3000 map
  } cases[] = {
      {"zoom 10 at the top-left corner: the top-left quarter", {0, 0}, 10, {0, 0, 640, 480}},
      {"zoom 0 counts as 10, centred", {2000, 1500}, 0, {320, 240, 960, 720}},
      {"zoom 1: 40 % of each side", {2000, 1500}, 1, {384, 288, 896, 672}},
      {"clamped inside at the far corner", {4000, 3000}, 10, {640, 480, 1280, 960}},
      {"85 and above: the whole map", {100, 100}, 200, {0, 0, 1280, 960}},
  };
  for (const auto& c : cases) {
    Scene s;
    snapshot::Ship& me = s.addShip(1, "me");
    me.Pos = c.pos;
    me.Stats.MapZoom = c.zoom;
    s.draw([&](auto& d) { s.g.drawMinimapPhase(d, 0); });
    EXPECT_EQ(bgWindow(s), c.want) << c.what;
    const Call* img = nullptr;
    for (const Call& k : s.rec.Calls()) {
      if (k.Op == CallOp::DrawImage) img = &k;
    }
    ASSERT_NE(img, nullptr);
    // The cut-out is stretched to the inset whatever its size: 280 / 640 = 0.4375 at zoom 10, but
    // 280 / 1280 for the whole map.
    EXPECT_DOUBLE_EQ(img->ImageOpts.Geo.A, 280.0 / c.want.W());
    EXPECT_DOUBLE_EQ(img->ImageOpts.Geo.D, 210.0 / c.want.H());
    EXPECT_DOUBLE_EQ(img->ImageOpts.Geo.TX, kLeft);
    EXPECT_DOUBLE_EQ(img->ImageOpts.Geo.TY, kTop);
  }

  Scene none;  // no ship: the map's centre at zoom 10
  none.draw([&](auto& d) { none.g.drawMinimapPhase(d, 0); });
  EXPECT_EQ(bgWindow(none), (platform::Rect{320, 240, 960, 720}));
  // The free camera sets the centre only and the zoom stays 10. A centre at the top-right corner
  // is pushed back inside, to x 2000..4000 and y 0..1500.
  none.g.freeCam = true;
  none.g.camFreeX = 4000;
  none.g.camFreeY = 0;
  none.draw([&](auto& d) { none.g.drawMinimapPhase(d, 0); });
  EXPECT_EQ(bgWindow(none), (platform::Rect{640, 0, 1280, 480}));

  // Drawing returns before the background is made, so not even the frame appears and there is no
  // division by a zero extent.
  Scene flat;  // a map without extent shows nothing
  flat.g.mapInfo.Width = 0;
  EXPECT_TRUE(flat.draw([&](auto& d) { flat.g.drawMinimapPhase(d, 0); }).empty());
}

TEST(Minimap, FrameHillBombsMarksShipsAndBlink) {
  Scene s;
  s.addShip(1, "me").Pos = {1000, 750};  // window (0, 0, 2000, 1500): 0.14 inset px per unit
  s.addShip(2, "mate").Pos = {500, 500};
  s.addShip(3, "gone", 0).Alive = false;
  // Only 1800..2000 by 1400..1500 of the hill lies in the window. At 0.14 px per unit that is 28 x
  // 14 px, starting 252 px right and 196 px down in the inset.
  s.w.Mode.Hill = {1800, 1400, 1000, 1000};
  s.w.Bullets = {
      snapshot::Bullet{.ID = 1, .Pos = {2000, 1500}, .Level = 5, .IsBomb = true},  // on the edge: drawn
      snapshot::Bullet{.ID = 2, .Pos = {100, 100}, .IsBomb = true, .IsMine = true},
      snapshot::Bullet{.ID = 3, .Pos = {200, 200}},  // a plain bullet is not shown
      snapshot::Bullet{.ID = 4, .Pos = {2001, 100}, .IsBomb = true},  // outside
  };
  // Half of the 1.6 s life is over, so the radius is 2 + 2.5 * 0.5 = 3.25 and the alpha 60 + 195 *
  // 0.5 = 157.5, cut to 157.
  s.g.bombMarks = {bombMark{{1000, 0}, 0.8}};

  for (int blink : {0, 1}) {
    s.draw([&](auto& d) { s.g.drawMinimapPhase(d, blink); });
    const auto strokes = s.calls(CallOp::StrokeRect);
    ASSERT_EQ(strokes.size(), 2u);
    EXPECT_EQ(strokes[0].Args, (std::vector<float>{kLeft, kTop, 280, 210, 1.5f}));
    EXPECT_EQ(strokes[0].Col, (Color{84, 84, 116, 255}));
    EXPECT_FALSE(strokes[0].AntiAlias);
    EXPECT_EQ(strokes[1].Args, (std::vector<float>{kLeft + 252, kTop + 196, 28, 14, 1}));  // the hill, cut
    EXPECT_EQ(strokes[1].Col, (Color{235, 195, 90, 220}));

    std::vector<Call> dots = s.calls(CallOp::FillCircle);
    std::vector<std::string> got;
    for (const Call& c : dots) {
      EXPECT_TRUE(c.AntiAlias);
      got.push_back(c.String());
    }
    auto circle = [](float x, float y, float r, Color c) {
      Call k;
      k.Op = CallOp::FillCircle;
      k.Args = {x, y, r};
      k.Col = c;
      k.AntiAlias = true;
      return k;
    };
    // Listed in drawing order: bombs and mines, blast marks, then ships, so ships lie on top.
    // Level 5 is above the highest colour and takes index 3. The dead ship, the plain bullet and
    // the bomb outside must add nothing.
    std::vector<Call> want = {circle(kLeft + 280, kTop + 210, 2.2f, levelColors[3]),
                              circle(kLeft + 14, kTop + 14, 1.8f, Color{235, 235, 235, 255})};
    if (blink == 0) want.push_back(circle(kLeft + 140, kTop, 2 + 2.5f * 0.5f, Color{255, 40, 40, 157}));
    const Color own = freqColor(0);
    // In the off phase the own dot stays but its colour channels are halved; a teammate's dot
    // keeps its full colour in both phases.
    want.push_back(circle(kLeft + 140, kTop + 105, 3.8f,
                          blink == 1 ? Color{static_cast<uint8_t>(own.R / 2), static_cast<uint8_t>(own.G / 2),
                                             static_cast<uint8_t>(own.B / 2), 255}
                                     : own));
    want.push_back(circle(kLeft + 70, kTop + 70, 3, own));
    ASSERT_EQ(dots.size(), want.size()) << blink;
    for (size_t i = 0; i < want.size(); i++) {
      EXPECT_EQ(dots[i].Col, want[i].Col) << blink << " " << got[i];
      for (size_t a = 0; a < 3; a++) EXPECT_NEAR(dots[i].Args[a], want[i].Args[a], 1e-3) << blink << " " << got[i];
    }
  }
}

TEST(Minimap, EdgeMarkersForEnemiesJustOutside) {
  // Markers are for enemies within 0.6 of a window side beyond the window, here x up to 3200 and y
  // up to 2400. An enemy at x 3000 would land 420 px into the inset and is held at 280, while its
  // y of 300 * 0.14 = 42 is kept.
  const struct {
    const char* what;
    sim::Vec2 pos;
    int64_t freq;
    bool marked;
    float x, y;
  } cases[] = {
      {"0.5 window widths beyond the right edge", {2000 + 1000, 300}, 1, true, kLeft + 280, kTop + 42},
      {"0.7 beyond: too far", {2000 + 1400, 300}, 1, false, 0, 0},
      {"below and right, pinned to the corner", {2200, 1600}, 2, true, kLeft + 280, kTop + 210},
      {"a teammate gets none", {3000, 300}, 0, false, 0, 0},
      {"inside the window is a dot, not a marker", {1500, 300}, 1, false, 0, 0},
  };
  for (const auto& c : cases) {
    Scene s;
    s.addShip(1, "me").Pos = {0, 0};  // window (0, 0, 2000, 1500)
    snapshot::Ship& o = s.addShip(2, "other");
    o.Pos = c.pos;
    o.Freq = c.freq;
    s.draw([&](auto& d) { s.g.drawMinimapPhase(d, 1); });
    std::vector<Call> marks;
    // Ship dots are circles as well, so the markers are told apart by their colour.
    for (const Call& k : s.calls(CallOp::FillCircle)) {
      if (k.Col == Color{150, 154, 170, 220}) marks.push_back(k);
    }
    ASSERT_EQ(marks.size(), c.marked ? 1u : 0u) << c.what;
    if (c.marked) {
      EXPECT_NEAR(marks[0].Args[0], c.x, 1e-3) << c.what;
      EXPECT_NEAR(marks[0].Args[1], c.y, 1e-3) << c.what;
      EXPECT_EQ(marks[0].Args[2], 2);
    }
  }

  // Player ID 99 matches no ship, so there is no own team to tell enemies by, and drawing stops
  // before the markers although ship 1 can still be followed.
  Scene s;  // without the own ship in the snapshot, no markers at all
  s.addShip(1, "me");
  s.addShip(2, "enemy").Freq = 1;
  s.ship(2).Pos = {3000, 300};
  s.g.playerID = 99;
  s.g.focusID = 1;
  s.draw([&](auto& d) { s.g.drawMinimapPhase(d, 1); });
  for (const Call& k : s.calls(CallOp::FillCircle)) EXPECT_FALSE(k.Col == (Color{150, 154, 170, 220}));
}

TEST(Minimap, BlinkEveryQuarterSecondOfTheWallClock) {
  // The phase is ms / 250 in whole numbers, modulo 2: 249 gives 0, 250 and 499 give 1, and 500
  // gives 0 again. Marks show in phase 0.
  const struct {
    int64_t ms;
    bool marks;
  } cases[] = {{0, true}, {249, true}, {250, false}, {499, false}, {500, true}};
  for (const auto& c : cases) {
    Scene s;
    // There are no ships in this scene, so the mark at the map's centre is the only circle that
    // can be counted.
    s.g.bombMarks = {bombMark{{2000, 1500}, 0}};
    s.g.wallMs = [&] { return c.ms; };
    s.draw([&](auto& d) { s.g.drawMinimap(d); });
    EXPECT_EQ(s.calls(CallOp::FillCircle).size(), c.marks ? 1u : 0u) << c.ms;
  }
}

}  // namespace
}  // namespace render::hudtest
