// Texts beside the ships: the energy number under a ship and the safety label over the flown
// ship while it rests in a safe zone.
#include <algorithm>
#include <cmath>

#include "base/format.h"
#include "base/numconv.h"
#include "render/game.h"
#include "render/hud/hud_draw.h"

namespace render {

using hud::ipart;

bool Game::showsSafetyLabel(const snapshot::Ship& s) {
  return s.ID != 0 && s.ID == controlledID && s.Alive && mapInfo.InSafeZone(s.Pos);
}

void Game::drawSafetyLabel(const platform::Image& dst, const snapshot::Ship& s) {
  hud::text(dst, "SAFETY ZONE", ipart(s.Pos.X - camX) - 38, ipart(s.Pos.Y - camY - s.Stats.Radius) - 12,
            Color{90, 235, 130, 235});
}

void Game::drawEnergyLabel(const platform::Image& dst) {
  if (!snap) return;
  if (freeCam) {
    for (const snapshot::Ship& s : snap->Ships) {
      if (s.Alive && onScreen(s.Pos, 60)) drawShipEnergy(dst, s);
    }
    return;
  }
  const snapshot::Ship* F = focusShip();
  if (F) drawShipEnergy(dst, *F);
  // The energy scanner reads every ship, wherever it is.
  const snapshot::Ship* C = controlledShip();
  if (!C || !C->Loadout.EnergyScanner) return;
  for (const snapshot::Ship& s : snap->Ships) {
    if (&s != F) drawShipEnergy(dst, s);
  }
}

void Game::drawShipEnergy(const platform::Image& dst, const snapshot::Ship& s) {
  if (!s.Alive) return;
  const double e = std::max(0.0, hud::finiteOr(s.Energy, 0));
  const double f = s.Stats.MaxEnergy > 0 ? e / s.Stats.MaxEnergy : 0;
  const Color c = f < 0.13 ? Color{220, 50, 50, 235} : f < 0.25 ? Color{220, 190, 40, 235} : Color{80, 165, 255, 235};
  const std::string t = base::Sprintf("%d", base::SaturateCast<int64_t>(std::trunc(e)));
  hud::text(dst, t, ipart(s.Pos.X - camX) - hud::textW(t) / 2, ipart(s.Pos.Y - camY + s.Stats.Radius) + 14, c);
}

}  // namespace render
