// The kill feed under the weapon panel, oldest line on top, each fading in its last moments.
#include "render/game.h"
#include "render/hud/hud_draw.h"

namespace render {

namespace {
constexpr double kFeedFade = 1.2;  // seconds
}  // namespace

void Game::drawKillFeed(const platform::Image& dst) {
  int y = 240;
  for (const killMsg& k : killFeed) {
    const int a = k.life < kFeedFade ? hud::ipart(k.col.A * k.life / kFeedFade) : k.col.A;
    hud::text(dst, k.text, 18, y, hud::withAlpha(k.col, a));
    y += 22;
  }
}

}  // namespace render
