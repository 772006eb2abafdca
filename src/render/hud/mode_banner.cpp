// The game mode's name and status at the top centre, and the banner of a finished game with its
// winner, the prize and the countdown to the next game.
#include <algorithm>
#include <cmath>

#include "platform/vector.h"
#include "render/game.h"
#include "render/hud/hud_draw.h"
#include "render/hud/layout.h"
#include "ui/credit.h"

namespace render {

using hud::ipart;

void Game::drawModeHUD(const platform::Image& dst) {
  if (!snap) return;
  const snapshot::ModeState& m = snap->Mode;
  if (m.Name.empty()) return;
  const hud::layout L = hudLayout();
  int cx = L.modeCx;
  int fits = L.modeChars;
  auto centred = [&](std::string_view s, int y, Color c) {
    const std::string_view shown = hud::headChars(s, fits);
    hud::text(dst, shown, cx - hud::textW(shown) / 2, y, c);
  };
  // A view too small for all it shows leaves out the mode line before the banner.
  if (!L.mode.empty()) {
    centred(m.Name, L.mode.y + 11, Color{235, 235, 245, 230});
    if (!m.Status.empty()) centred(m.Status, L.mode.y + 27, Color{180, 200, 230, 210});
  }
  if (!m.Over || L.banner.empty()) return;

  // The banner at a third of the height, or below the mode line; a winner's name longer than
  // the room is cut.
  const bannerTexts t = banner();
  const hud::area& b = L.banner;
  const int bx = b.x, by = b.y, bw = b.w, bh = b.h;
  cx = bx + bw / 2;
  fits = std::max(0, (bw - 56) / 7);
  hud::box(dst, bx, by, bw, bh, Color{20, 20, 30, 215});
  platform::StrokeRect(dst, static_cast<float>(bx), static_cast<float>(by), static_cast<float>(bw),
                       static_cast<float>(bh), 2, Color{235, 200, 110, 235}, false);
  int y = by + 24;
  centred(t.title, y, Color{255, 230, 150, 255});
  if (!t.prize.empty()) {
    y = by + 44;
    ui::creditText(dst, t.prize, cx - ui::creditWidth(t.prize) / 2, y, Color{150, 230, 160, 255});
  }
  centred(t.footer, y + 20, Color{170, 180, 205, 220});
}

}  // namespace render
