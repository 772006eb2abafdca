// The kill feed under the weapon panel, oldest line on top, each fading in its last moments.
#include <algorithm>

#include "render/game.h"
#include "render/hud/hud_draw.h"

namespace render {

namespace {
constexpr double kFeedFade = 1.2;  // seconds
}  // namespace

void Game::drawKillFeed(const platform::Image& dst) {
  // The newest lines that fit, oldest on top.
  const hud::layout L = hudLayout();
  int y = L.kill.y + 11;
  const size_t n = std::min(killFeed.size(), static_cast<size_t>(L.killRows));
  for (size_t i = killFeed.size() - n; i < killFeed.size(); i++) {
    const killMsg& k = killFeed[i];
    const int a = k.life < kFeedFade ? hud::ipart(k.col.A * k.life / kFeedFade) : k.col.A;
    hud::text(dst, hud::headChars(k.text, L.killChars), 18, y, hud::withAlpha(k.col, a));
    y += 22;
  }
}

}  // namespace render
