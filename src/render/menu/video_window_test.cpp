// The video page in the real window under a virtual display: the frame loop runs the game with
// its menu on the video page, a script clicks the page's controls, and the window's framebuffer,
// its full-screen state and the logical screen are read after each change settles.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/game.h"
#include "platform/gl_test_util.h"
#include "platform/input.h"
#include "render/game.h"
#include "render/menu/local_match_test.h"
#include "render/menu/menu.h"
#include "render/menu/video_options.h"
#include "ui/kit.h"

namespace render {
namespace {

struct seen {
  platform::Size framebuffer, logical;
  bool fullscreen = false;  // the platform's
  bool switchOn = false;    // the page's
  std::string label;
};

// A step clicks its targets one after another, then waits a few frames and looks.
struct step {
  std::function<std::vector<Rect>(const Game&)> targets;
};

// Runs the game in the loop with its own scripted input, one click every few updates.
struct Driver : platform::Game {
  render::Game& g;
  std::vector<step> script;
  std::vector<seen> seenAfter;
  platform::Input in;
  platform::Size logical;
  size_t stepIdx = 0;
  int t = 0;
  std::vector<Rect> pending;

  Driver(render::Game& game, std::vector<step> s) : g(game), script(std::move(s)) {}

  static constexpr int kClickTicks = 6;
  // Updates come in batches between frames, so the window is looked at after whole frames.
  static constexpr int kSettleFrames = 3;
  int draws = 0, drawsAfterClicks = -1;

  base::Status Update() override {
    if (stepIdx >= script.size()) return platform::Termination();
    if (t == 0) pending = script[stepIdx].targets(g);
    const int clicks = static_cast<int>(pending.size());
    if (t < clicks * kClickTicks) {
      const Rect& r = pending[static_cast<size_t>(t / kClickTicks)];
      const int phase = t % kClickTicks;
      if (phase == 0) {
        in.OnCursor(r.MinX + r.W() / 2.0, r.MinY + r.H() / 2.0);
        in.OnMouseButton(0, true);
      } else if (phase == 2) {
        in.OnMouseButton(0, false);
      }
    } else if (drawsAfterClicks < 0) {
      drawsAfterClicks = draws;
    } else if (draws >= drawsAfterClicks + kSettleFrames) {
      seenAfter.push_back({platform::FramebufferSize(), logical, platform::IsFullscreen(), g.fullscreen,
                           g.currentResLabel()});
      stepIdx++;
      t = 0;
      drawsAfterClicks = -1;
      return base::Ok();
    }
    t++;
    platform::ScopedInput scope(&in);
    in.BeginTick();
    return g.Update();
  }
  void Draw(const platform::Image& screen) override {
    logical = {screen.Width(), screen.Height()};
    draws++;
    g.Draw(screen);
  }
  platform::Size Layout(int w, int h) override { return g.Layout(w, h); }
};

std::vector<Rect> none(const Game&) {
  return {};
}
videoRects rowsOf(const Game& g) {
  return videoLayout(g.menuLayout().x0);
}
TEST(VideoWindow, TheWindowFollowsThePage) {
  REQUIRE_GL();
  menutest::LocalMatch lm(false, 2);
  ASSERT_TRUE(lm.ok());
  Game* g = lm.g.get();
  g->menuOpen = true;
  g->menuPage = kPageVideo;

  auto choose = [](Rect videoRects::*box, int option, int options) {
    return step{[=](const Game& game) {
      const Rect b = rowsOf(game).*box;
      return std::vector<Rect>{b, ui::ddOptionRects(b, options).at(static_cast<size_t>(option))};
    }};
  };
  const step fullscreenSwitch{[](const Game& game) { return std::vector<Rect>{rowsOf(game).fullscreen}; }};
  Driver d(*g, {
                   step{none},                         // 0: as opened
                   choose(&videoRects::res, 1, 9),     // 1: 1366 x 768
                   choose(&videoRects::render, 2, 3),  // 2: 720p
                   fullscreenSwitch,                   // 3: full screen on
                   fullscreenSwitch,                   // 4: and off
                   choose(&videoRects::render, 0, 3),  // 5: Native
               });
  // As the shell opens a game: full screen, its windowed size kept for later.
  platform::SetWindowSize(1024, 640);
  platform::SetWindowResizable(true);
  platform::SetFullscreen(true);
  base::Status st = platform::RunGame(d);
  platform::SetFullscreen(false);
  platform::SetWindowSize(1280, 720);
  ASSERT_TRUE(st.ok()) << st.error().Text();
  ASSERT_EQ(d.seenAfter.size(), 6u);
  const seen& opened = d.seenAfter[0];
  EXPECT_TRUE(opened.fullscreen);
  EXPECT_TRUE(opened.switchOn);
  EXPECT_EQ(opened.label, "(fullscreen)");
  EXPECT_FALSE(opened.framebuffer == (platform::Size{1024, 640})) << "the window covers the screen";
  const platform::Size screen = opened.framebuffer;

  const seen& sized = d.seenAfter[1];
  EXPECT_FALSE(sized.fullscreen);
  EXPECT_FALSE(sized.switchOn);
  EXPECT_EQ(sized.framebuffer, (platform::Size{1366, 768}));
  EXPECT_EQ(sized.logical, (platform::Size{1366, 768}));
  EXPECT_EQ(sized.label, "1366 x 768");

  const seen& capped = d.seenAfter[2];
  EXPECT_EQ(capped.framebuffer, (platform::Size{1366, 768}));
  EXPECT_EQ(capped.logical, (platform::Size{1280, 720})) << "1366 x 720 / 768, truncated";

  const seen& full = d.seenAfter[3];
  EXPECT_TRUE(full.fullscreen);
  EXPECT_TRUE(full.switchOn);
  EXPECT_EQ(full.framebuffer, screen);
  EXPECT_EQ(full.label, "(fullscreen)");

  const seen& back = d.seenAfter[4];
  EXPECT_FALSE(back.fullscreen);
  EXPECT_EQ(back.framebuffer, (platform::Size{1366, 768})) << "leaving full screen restores the size";
  EXPECT_EQ(back.label, "1366 x 768");

  EXPECT_EQ(d.seenAfter[5].logical, (platform::Size{1366, 768})) << "Native lifts the cap at once";
}

}  // namespace
}  // namespace render
