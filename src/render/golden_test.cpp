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
// first.
platform::Raster drawScene(int w, int h, const std::function<void(Game&)>& extra) {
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
  EXPECT_TRUE(got.ok());
  return got.ok() ? std::move(*got) : platform::Raster{};
}

// ... and compares it with the committed PNG of that name.
void expectGolden(int w, int h, const std::string& name, const std::function<void(Game&)>& extra) {
  expectGoldenPNG(drawScene(w, h, extra), name);
}

TEST(PlayGolden, SeededSinglePlayerSceneMatchesTheCommittedImage) {
  REQUIRE_GL();
  expectGolden(640, 360, "play_scene.png", [](Game& g) { g.wallMs = [] { return int64_t{0}; }; });
}

// The overlays at every size the game opens, with the performance overlay on and chat showing:
// weapon panel, energy bar, stats panel and scoreboard, mode line, minimap, and a kill feed,
// chat, a line being typed, a notice and a tip set by hand (the events that fill them are not
// part of this scene). With VEXAL_HUD_SHOTS naming a folder, the pictures are written there too,
// 3840 x 2160 among them.
TEST(PlayGolden, HudFitsEveryWindowSize) {
  REQUIRE_GL();
  const struct {
    int w, h;
    const char* golden;  // empty: only written to VEXAL_HUD_SHOTS
  } sizes[] = {{640, 360, "hud_640x360.png"}, {1000, 560, "hud_1000x560.png"}, {1280, 720, "hud_scene.png"},
               {3840, 2160, ""}};
  const char* shots = std::getenv("VEXAL_HUD_SHOTS");
  for (const auto& z : sizes) {
    if (!*z.golden && !shots) continue;
    SCOPED_TRACE(std::to_string(z.w) + "x" + std::to_string(z.h));
    const platform::Raster got = drawScene(z.w, z.h, [](Game& g) {
      g.wallMs = [] { return int64_t{0}; };  // the blast marks' half of the blink
      g.SetShowStats(true);
      g.killFeed.push_back(killMsg{"Vega destroyed Rook", 5, Color{255, 210, 140, 255}});
      g.killFeed.push_back(killMsg{"You destroyed Mauler", 0.6, Color{102, 191, 255, 255}});
      g.chatLog.push_back(chatMsg{"Vega", "nice shot", false, 12});
      g.chatLog.push_back(chatMsg{"You", "thanks", true, 12});
      g.chatLog.push_back(chatMsg{"Rook", "anyone up for a rematch on the big map after this round?", false, 12});
      g.chatTyping = true;
      g.chatInput = "gg";
      g.noticeText = "TOO MANY MINES";
      g.noticeTimer = 0.75;
      g.tipText = "Afterburner drains energy fast, and energy is your health. Keep an eye on the bar.";
      g.tipTimer = 3;
    });
    if (shots) {
      const std::string path = std::string(shots) + "/hud_" + std::to_string(z.w) + "x" + std::to_string(z.h) + ".png";
      ASSERT_TRUE(platform::WritePNGFile(path, got).ok()) << path;
    }
    // The overlay's lines of frame rates and times differ from run to run (and with the frame
    // loop an earlier test ran); its panel's border does not.
    if (*z.golden) expectGoldenPNG(blanked(got, 10, z.h - 118, 228, 88), z.golden);
  }
}

}  // namespace
}  // namespace render
