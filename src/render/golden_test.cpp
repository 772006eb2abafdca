// A seeded single-player scene on the built-in default map, drawn on the GPU and compared with a
// committed PNG. llvmpipe repeats exactly, so the comparison is tight (golden_compare_test.h).
// Set VEXAL_UPDATE_GOLDEN=1 to rewrite the PNG after an intended change.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>

#include "platform/gl_test_util.h"
#include "render/game.h"
#include "render/game_fixture_test.h"
#include "render/golden_compare_test.h"

namespace render {
namespace {

// Draws the seeded scene after 90 screenshot-mode ticks at w x h, with extra applied to the game
// first, and compares it with the committed PNG of that name.
void expectGolden(int w, int h, const std::string& name, const std::function<void(Game&)>& extra) {
  Local l = Local::Make(7, 2);
  auto g = Game::New(l.cl.get(), l.countingPump());
  // Screenshot mode flies a fixed pattern (thrust, turn, fire, afterburner) every tick; the
  // frame count is never reached, so nothing is written.
  g->EnableScreenshot(::testing::TempDir() + "/never.png", 1 << 30);
  g->Layout(w, h);
  Keys keys;
  for (int i = 0; i < 90; i++) keys.tick(*g);
  extra(*g);
  platform::Image screen = platform::NewImage(w, h);
  screen.Clear();
  g->Draw(screen);
  auto got = screen.ReadPixels();
  ASSERT_TRUE(got.ok());

  expectGoldenPNG(*got, name);
}

TEST(PlayGolden, SeededSinglePlayerSceneMatchesTheCommittedImage) {
  REQUIRE_GL();
  expectGolden(640, 360, "play_scene.png", [](Game& g) { g.wallMs = [] { return int64_t{0}; }; });
}

// The overlays at full size: weapon panel, energy bar, stats panel and scoreboard, mode line,
// minimap, and a kill feed, chat, notice and tip set by hand (the events that fill them are not
// part of this scene).
TEST(PlayGolden, HudScoreboardAndMinimapMatchTheCommittedImage) {
  REQUIRE_GL();
  expectGolden(1280, 720, "hud_scene.png", [](Game& g) {
    g.wallMs = [] { return int64_t{0}; };  // the blast marks' half of the blink
    g.killFeed.push_back(killMsg{"Vega destroyed Rook", 5, Color{255, 210, 140, 255}});
    g.killFeed.push_back(killMsg{"You destroyed Mauler", 0.6, Color{102, 191, 255, 255}});
    g.chatLog.push_back(chatMsg{"Vega", "nice shot", false, 12});
    g.chatLog.push_back(chatMsg{"You", "thanks", true, 12});
    g.noticeText = "TOO MANY MINES";
    g.noticeTimer = 0.75;
  });
}

}  // namespace
}  // namespace render
