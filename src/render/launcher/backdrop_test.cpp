#include <gtest/gtest.h>

#include <cmath>

#include "platform/glow.h"
#include "platform/input.h"
#include "platform/recorder.h"
#include "render/game.h"
#include "ui/hit.h"

namespace render {
namespace {

using platform::CallOp;

struct Backdrop : ::testing::Test {
  platform::Recorder rec;
  platform::ScopedRenderer scope{&rec};
  platform::Input in;
  platform::ScopedInput inScope{&in};
  platform::Image screen = platform::NewImage(1280, 720);
  Game g;
  Backdrop() {
    g.viewW = 1280;
    g.viewH = 720;
    ui::setDialogOpen(false);
    (void)platform::GlowImage();  // made once per process: its upload is no part of a frame
    rec.Reset();
  }
  size_t count(CallOp op) const {
    size_t n = 0;
    for (const platform::Call& c : rec.Calls()) n += c.Op == op;
    return n;
  }
  // The centre and radius of a glow stamp (its transform scales the glow image to 2 r).
  static void glowAt(const platform::Call& c, double* x, double* y, double* r) {
    *r = c.ImageOpts.Geo.A * platform::GlowImage().Width() / 2;
    *x = c.ImageOpts.Geo.TX + *r;
    *y = c.ImageOpts.Geo.TY + *r;
  }
};

TEST_F(Backdrop, UnknownOrEmptyNamesGiveDeepspace) {
  for (const char* name : {"", "nope", "DeepSpace"}) {
    g.lcTitle = platform::NewImage(4, 4);
    g.setLauncherStyle(name);
    EXPECT_EQ(g.lcStyle.name, "deepspace") << name;
    EXPECT_EQ(g.lcStyle.bg, (Color{6, 8, 18, 255}));
    EXPECT_EQ(g.stars.size(), 560u);
    EXPECT_EQ(g.lcStyle.nebula.size(), 1u);
    EXPECT_FALSE(g.lcStyle.embers || g.lcStyle.buttonGlow || !g.lcStyle.shipHull.empty());
    EXPECT_FALSE(g.lcTitle.Valid());  // the wordmark is rebuilt
  }
  for (const std::string& name : launcherStyleOrder()) {
    g.setLauncherStyle(name);
    EXPECT_EQ(g.lcStyle.name, name);
    EXPECT_EQ(g.stars.size(), static_cast<size_t>(g.lcStyle.starCount));
  }
}

TEST_F(Backdrop, StarsTakeThreeDrawsEach) {
  g.seedLauncherStars(3);
  base::Rand r(99);
  for (const star& s : g.stars) {
    const double x = r.Float64(), y = r.Float64(), d = 0.2 + 0.8 * r.Float64();
    EXPECT_EQ(s.pos.X, x);
    EXPECT_EQ(s.pos.Y, y);
    EXPECT_EQ(s.depth, d);
    EXPECT_GE(s.depth, 0.2);
    EXPECT_LT(s.depth, 1.0);
  }
}

TEST_F(Backdrop, BeatRunsOnItsOwnWithoutMusic) {
  for (auto [tick, beat] : {std::pair<int64_t, double>{0, 0}, {55, 0.5}, {110, 0}, {165, 0.5}, {1100, 0}}) {
    g.tick = tick;
    EXPECT_DOUBLE_EQ(g.lcBeat(), beat) << tick;
  }
}

TEST_F(Backdrop, DeepspaceLayers) {
  g.setLauncherStyle("deepspace");
  g.stars = {{{0, 0}, 1}, {{0, 0}, 0.2}, {{0.99, 0.99}, 1}};
  g.tick = 1000;
  g.drawLauncherBackdrop(screen);
  const auto& calls = rec.Calls();
  ASSERT_EQ(calls.size(), 5u) << rec.Log();  // fill, one nebula glow, three stars; no embers, no ship
  EXPECT_EQ(calls[0].String().substr(0, 8), "FillRect");
  EXPECT_EQ(calls[0].Args, (std::vector<float>{0, 0, 1280, 720}));
  EXPECT_EQ(calls[0].Col, (Color{6, 8, 18, 255}));
  EXPECT_EQ(calls[1].Op, CallOp::DrawImage);
  double x, y, r;
  glowAt(calls[1], &x, &y, &r);
  EXPECT_NEAR(x, (0.5 + 0.04 * std::sin(1000.0 / 900)) * 1280, 1e-3);
  EXPECT_NEAR(y, (0.32 + 0.02 * std::cos(1000.0 / 1100)) * 720, 1e-3);
  EXPECT_NEAR(r, 720.0 / 1080 * 520, 1e-3);
  // beat = frac(1000 / 110); alpha 0.1 (1 + 0.15 sin(2 pi beat)).
  const double beat = 1000.0 / 110 - 9;
  EXPECT_NEAR(calls[1].ImageOpts.Scale.A, 0.1 * (1 + 0.15 * std::sin(2 * std::numbers::pi * beat)), 1e-6);
  // Depth 1 drifts 50 right and 30 down by tick 1000, depth 0.2 10 and 6; both wrap.
  EXPECT_EQ(calls[2].Args, (std::vector<float>{50, 30, 2, 2}));
  EXPECT_EQ(calls[3].Args, (std::vector<float>{10, 6, 1.2f, 1.2f}));
  EXPECT_NEAR(calls[4].Args[0], std::fmod(0.99 * 1280 + 50, 1280), 1e-3);
  EXPECT_NEAR(calls[4].Args[1], std::fmod(0.99 * 720 + 30, 720), 1e-3);
  EXPECT_FALSE(calls[2].AntiAlias);
}

TEST_F(Backdrop, StarBrightnessTwinklesAndClamps) {
  g.setLauncherStyle("arcade");
  g.stars = {{{0.5, 0.5}, 1}};
  g.tick = 0;  // twinkle 0.8: 190 x 1.1 x 0.8 = 167.2
  g.drawLauncherBackdrop(screen);
  for (const platform::Call& c : rec.Calls()) {
    if (c.Op == CallOp::FillRect && c.Args[2] == 2) {
      EXPECT_EQ(c.Col, (Color{167, 167, 187, 255}));
    }
  }
  rec.Reset();
  g.lcStyle.starBright = 3;  // far past white: every channel clamps
  g.drawLauncherBackdrop(screen);
  bool seen = false;
  for (const platform::Call& c : rec.Calls()) {
    if (c.Op != CallOp::FillRect || c.Args[2] != 2) continue;
    EXPECT_EQ(c.Col, (Color{255, 255, 255, 255}));
    seen = true;
  }
  EXPECT_TRUE(seen);
}

TEST_F(Backdrop, EmbersRiseAndWrap) {
  g.setLauncherStyle("nebula");
  g.stars.clear();
  g.tick = 100;
  g.drawLauncherBackdrop(screen);
  // Fill, three nebula glows, then the 44 embers in the accent colour (some may be too faint).
  ASSERT_GE(rec.Calls().size(), 4u);
  size_t embers = rec.Calls().size() - 4;
  EXPECT_LE(embers, 44u);
  EXPECT_GE(embers, 30u);
  // Ember 0 at tick 100: x = 14 sin(1) + 0.5 w, y = h - 0.2 x 100 (it rose 20 px).
  double x, y, r;
  glowAt(rec.Calls()[4], &x, &y, &r);
  EXPECT_NEAR(x, 14 * std::sin(1.0) + 640, 1e-3);
  EXPECT_NEAR(y, 700, 1e-3);
  EXPECT_NEAR(r, 3, 1e-4);
  EXPECT_NEAR(rec.Calls()[4].ImageOpts.Scale.R, 200 / 255.0 * (0.08 + 0.08 * std::sin(5.0)), 1e-5);
  // By tick 4000 ember 0 has risen 800 px: it left the top and came back at the bottom.
  rec.Reset();
  g.tick = 4000;
  g.drawLauncherBackdrop(screen);
  glowAt(rec.Calls()[4], &x, &y, &r);
  EXPECT_NEAR(y, std::fmod(720 - 0.2 * 4000 + 1440, 720), 1e-3);
}

TEST_F(Backdrop, HangarShowsTheTurningLeviathanOppositeTheColumn) {
  g.setLauncherStyle("hangar");
  g.stars.clear();
  g.tick = 250;
  g.drawLauncherBackdrop(screen);
  // Fill, nebula, the ship's glow, then its flames, sprite and nozzle glow.
  const auto& calls = rec.Calls();
  ASSERT_GE(calls.size(), 4u);
  double x, y, r;
  glowAt(calls[2], &x, &y, &r);
  EXPECT_NEAR(x, 0.788 * 1280, 1e-3);
  EXPECT_NEAR(y, 360, 1e-3);
  EXPECT_NEAR(r, 1.6 * 60, 1e-3);  // ship radius 720 / 12
  EXPECT_GT(count(CallOp::FillPath) + count(CallOp::DrawTriangles), 0u);  // the flames of a thrusting ship
  bool sprite = false;
  for (size_t i = 3; i < calls.size(); i++) {
    if (calls[i].Op != CallOp::DrawImage) continue;
    sprite = true;
    EXPECT_NEAR(calls[i].ImageOpts.Geo.TX - (0.788 * 1280), 0, 80);  // centred near the ship
  }
  EXPECT_TRUE(sprite);
  // The radius never falls below 16.
  g.viewH = 150;
  rec.Reset();
  g.drawLauncherBackdrop(screen);
  glowAt(rec.Calls()[2], &x, &y, &r);
  EXPECT_NEAR(r, 1.6 * 16, 1e-3);
}

TEST_F(Backdrop, ButtonsGlowOnlyWhenTheThemeSaysAndTheyAreLive) {
  const platform::Rect b{480, 320, 800, 376};
  in.OnCursor(500, 330);
  in.BeginTick();
  struct Case {
    const char* theme;
    bool disabled, dialog, glow;
  } cases[] = {
      {"deepspace", false, false, false},
      {"nebula", false, false, true},
      {"nebula", true, false, false},
      {"arcade", false, true, false},  // a pending confirm blocks every hover
  };
  for (const Case& c : cases) {
    g.setLauncherStyle(c.theme);
    ui::setDialogOpen(c.dialog);
    rec.Reset();
    g.drawLauncherButton(screen, b, "SINGLE PLAYER", c.disabled);
    const auto& calls = rec.Calls();
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls[0].Op == CallOp::DrawImage, c.glow) << c.theme << c.disabled << c.dialog;
    if (c.glow) {
      double x, y, r;
      glowAt(calls[0], &x, &y, &r);
      EXPECT_NEAR(x, 640, 1e-3);
      EXPECT_NEAR(y, 348, 1e-3);
      EXPECT_NEAR(r, 0.62 * 320, 1e-3);
      EXPECT_NEAR(calls[0].ImageOpts.Scale.A, 0.4, 1e-6);
      EXPECT_EQ(calls[1].Op, CallOp::FillRect);
    }
  }
  ui::setDialogOpen(false);
}

}  // namespace
}  // namespace render
