// The performance overlay (F3 or -stats) at the bottom left: frame and update rates, the time of
// the last update and of this frame so far, and what the scene holds.
#include <cmath>

#include "base/format.h"
#include "platform/game.h"
#include "render/game.h"
#include "render/hud/hud_draw.h"
#include "render/hud/layout.h"

namespace render {

using hud::ipart;

void Game::drawStats(const platform::Image& dst, double frameMs) {
  // Whole microseconds, as the update's own time is kept.
  drawMs = std::trunc(hud::finiteOr(frameMs, 0) * 1000) / 1000;
  const hud::area o = hud::overlayAt(ipart(viewH));
  hud::panel(dst, o.x, o.y, o.w, o.h, hud::kOverlayFill);
  int alive = 0;
  size_t ships = 0, bullets = 0;
  if (snap) {
    for (const snapshot::Ship& s : snap->Ships) alive += s.Alive;
    ships = snap->Ships.size();
    bullets = snap->Bullets.size();
  }
  const std::string lines[] = {
      base::Sprintf("FPS %4.0f   TPS %4.0f", platform::ActualFPS(), platform::ActualTPS()),
      base::Sprintf("update %5.2f ms (sim+fx)", updateMs),
      base::Sprintf("draw   %5.2f ms", drawMs),
      base::Sprintf("ships %d/%d  bullets %d", alive, ships, bullets),
      base::Sprintf("parts %d  debris %d", parts.size(), debris.size()),
  };
  for (int j = 0; j < 5; j++) hud::text(dst, lines[j], 14, o.y + 16 * j + 14, Color{180, 230, 180, 255});
}

}  // namespace render
