// Over a destroyed own ship: who destroyed it and the seconds until it respawns.
#include <algorithm>

#include "base/format.h"
#include "render/game.h"
#include "render/hud/hud_draw.h"

namespace render {

using hud::ipart;

void Game::drawRespawnCountdown(const platform::Image& dst) {
  const snapshot::Ship* P = playerShip();
  // A benched ship (out of an elimination round) does not come back, so it shows no countdown.
  if (!P || P->Alive || P->Benched) return;
  const int sx = ipart(P->Pos.X - camX), sy = ipart(P->Pos.Y - camY);
  if (!deathKiller.empty()) {
    const std::string t = "Destroyed by " + deathKiller;
    hud::text(dst, t, sx - hud::textW(t) / 2, sy - 18, Color{235, 150, 140, 255});
  }
  const std::string n = base::Sprintf("%.1f", std::max(0.0, hud::finiteOr(P->RespawnTimer, 0)));
  hud::text(dst, n, sx - hud::textW(n) / 2, sy, Color{235, 240, 255, 255});
}

}  // namespace render
