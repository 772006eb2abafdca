// The panel at the top right: the followed ship's energy, speed and bounty, the own experience
// and credits with the flash of the last kill's reward, and the scoreboard below it. The open
// menu draws it too.
#include <algorithm>

#include "base/format.h"
#include "client/client.h"
#include "platform/text.h"
#include "platform/vector.h"
#include "render/colors.h"
#include "render/game.h"
#include "render/hud/hud_draw.h"
#include "ui/credit.h"

namespace render {

using hud::ipart;

void Game::drawStatsPanel(const platform::Image& dst) {
  const snapshot::Ship* F = focusShip();
  if (!F) return;
  const hud::layout L = hudLayout();
  const double x0 = L.stats.x;
  const int tx = ipart(x0) + 8;
  hud::panel(dst, x0, 10, 200, 102);
  if (freeCam) {
    hud::box(dst, x0, 10, 3, 102, hud::kPanelBorder);
    hud::text(dst, "FREE SPECTATE", tx, 30, Color{150, 200, 255, 255});
    hud::text(dst, "Arrows pan / Shift fast", tx, 50, Color{150, 158, 188, 255});
  } else {
    hud::box(dst, x0, 10, 3, 102, freqColor(F->Freq));
    platform::DebugPrintAt(dst, base::Sprintf("ENERGY  %5.0f/%5.0f", std::max(0.0, F->Energy), F->Stats.MaxEnergy), tx,
                           18);
    platform::DebugPrintAt(dst, base::Sprintf("SPEED   %5.0f px/s", F->Vel.Len()), tx, 36);
    platform::DebugPrintAt(dst, base::Sprintf("BOUNTY  %d", F->Bounty), tx, 54);
  }
  if (const snapshot::Ship* P = playerShip()) {
    const Color c{205, 212, 236, 255};
    hud::text(dst, hudf1("EXP     %d", P->Exp), tx, 82, c);
    ui::creditText(dst, "CREDITS " + ui::cr(cl ? cl->Money() : 0), tx, 100, c);
    if (!freeCam && gainTimer > 0) {
      const double k = std::clamp(gainTimer / 5, 0.0, 1.0);
      const Color g{static_cast<uint8_t>(205 * k), static_cast<uint8_t>(212 * k), static_cast<uint8_t>(236 * k),
                    static_cast<uint8_t>(255 * k)};
      const int gx = ipart(x0) + 124;
      if (gainExp > 0) hud::text(dst, hudf1("+%d", gainExp), gx, 82, g);
      if (gainMoney > 0) ui::creditText(dst, "+" + ui::cr(gainMoney), gx, 100, g);
    }
  }
  drawScoreboard(dst, x0, L.board.y, L.board.w, L.board.bottom());
}

}  // namespace render
