// A seeded single-player scene on the built-in default map, drawn on the GPU and compared with a
// committed PNG. llvmpipe repeats exactly; the tolerance absorbs driver differences at
// anti-aliased edges. Set VEXAL_UPDATE_GOLDEN=1 to rewrite the PNG after an intended change.
#include <gtest/gtest.h>

#include <cstdlib>

#include "base/files.h"
#include "platform/gl_test_util.h"
#include "platform/raster.h"
#include "render/game.h"
#include "render/game_fixture_test.h"

namespace render {
namespace {

TEST(PlayGolden, SeededSinglePlayerSceneMatchesTheCommittedImage) {
  REQUIRE_GL();
  Local l = Local::Make(7, 2);
  auto g = Game::New(l.cl.get(), l.countingPump());
  // Screenshot mode flies a fixed pattern (thrust, turn, fire, afterburner) every tick; the
  // frame count is never reached, so nothing is written.
  g->EnableScreenshot(::testing::TempDir() + "/never.png", 1 << 30);
  g->Layout(640, 360);
  Keys keys;
  for (int i = 0; i < 90; i++) keys.tick(*g);
  platform::Image screen = platform::NewImage(640, 360);
  screen.Clear();
  g->Draw(screen);
  auto got = screen.ReadPixels();
  ASSERT_TRUE(got.ok());

  const std::string path = std::string(VEXAL_SOURCE_DIR) + "/src/render/testdata/play_scene.png";
  if (std::getenv("VEXAL_UPDATE_GOLDEN")) {
    ASSERT_TRUE(platform::WritePNGFile(path, *got).ok());
    GTEST_SKIP() << "rewrote " << path;
  }
  auto bytes = base::ReadFile(path, 8 << 20);
  ASSERT_TRUE(bytes.ok()) << bytes.error().Text();
  auto want = platform::DecodePNG(*bytes);
  ASSERT_TRUE(want.ok());
  ASSERT_EQ(want->W, got->W);
  ASSERT_EQ(want->H, got->H);
  int off = 0;
  for (size_t i = 0; i < got->Pix.size(); i++) off += std::abs(got->Pix[i] - want->Pix[i]) > 24;
  EXPECT_LT(off, 200) << "channels off by more than 24";
}

}  // namespace
}  // namespace render
