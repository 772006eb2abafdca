// The frame loop in a real window (under Xvfb): fixed-rate updates, draws, layout, termination.
#include "platform/game.h"

#include <gtest/gtest.h>

#include "platform/gl_test_util.h"
#include "platform/input.h"
#include "platform/vector.h"

namespace platform {
namespace {

struct CountingGame : Game {
  int updates = 0, draws = 0, layouts = 0, stop_after = 36;
  int min_draws = 0;  // the loop ends only once this many frames were drawn too
  Size outside, screen;
  base::Status fail;
  Raster shot;
  base::Status Update() override {
    if (++updates >= stop_after && draws >= min_draws) return fail.ok() ? base::Status(Termination()) : fail;
    return base::Ok();
  }
  void Draw(const Image& s) override {
    draws++;
    screen = {s.Width(), s.Height()};
    FillRect(s, 0, 0, 10, 10, Color{255, 0, 0, 255}, false);
    if (draws == 3) {
      auto r = s.ReadPixels();
      if (r.ok()) shot = *r;
    }
  }
  Size Layout(int w, int h) override {
    layouts++;
    outside = {w, h};
    return {w / 2, h / 2};
  }
};

TEST(Game, RunsFixedUpdatesDrawsAndLayoutUntilTerminated) {
  REQUIRE_GL();  // keeps the driver loaded; the loop opens its own window
  SetWindowSize(320, 200);
  SetWindowTitle("vexal test");
  SetTPS(120);
  CountingGame g;
  // Every update due runs however long a frame takes, so on a slow machine 36 updates may come
  // with fewer than three frames.
  g.min_draws = 3;
  auto st = RunGame(g);
  ASSERT_TRUE(st.ok()) << st.error().Text();
  EXPECT_GE(g.updates, 36);
  EXPECT_GE(g.draws, 3);
  EXPECT_EQ(g.layouts, 1);
  EXPECT_EQ(g.outside, (Size{320, 200}));
  EXPECT_EQ(g.screen, (Size{160, 100}));
  // The screen read back mid-loop has the logical size and what was drawn, over transparent.
  ASSERT_EQ(g.shot.W, 160);
  ASSERT_EQ(g.shot.H, 100);
  EXPECT_EQ(g.shot.At(5, 5), (Color{255, 0, 0, 255}));
  EXPECT_EQ(g.shot.At(50, 50), (Color{}));
}

TEST(Game, AnUpdateErrorEndsTheLoopAndComesBack) {
  REQUIRE_GL();
  CountingGame g;
  g.stop_after = 2;
  g.fail = base::Error("boom");
  auto st = RunGame(g);
  ASSERT_FALSE(st.ok());
  EXPECT_EQ(st.error().Text(), "boom");
}

TEST(Game, WindowSettingsHoldBeforeTheWindowOpens) {
  SetWindowSize(640, 360);
  EXPECT_EQ(WindowSize(), (Size{640, 360}));
  SetFullscreen(true);
  EXPECT_TRUE(IsFullscreen());
  SetFullscreen(false);
  EXPECT_FALSE(IsFullscreen());
  SetClipboardText("copied");
  EXPECT_EQ(ClipboardText(), "copied");
}

}  // namespace
}  // namespace platform
