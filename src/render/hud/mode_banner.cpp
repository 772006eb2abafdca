// The game mode's name and status at the top centre, and the banner of a finished game with its
// winner, the prize and the countdown to the next game.
#include <algorithm>
#include <cmath>
#include <optional>

#include "base/format.h"
#include "base/numconv.h"
#include "platform/vector.h"
#include "render/game.h"
#include "render/hud/hud_draw.h"
#include "ui/credit.h"

namespace render {

using hud::ipart;

void Game::drawModeHUD(const platform::Image& dst) {
  if (!snap) return;
  const snapshot::ModeState& m = snap->Mode;
  if (m.Name.empty()) return;
  const int cx = ipart(viewW) / 2;
  auto centred = [&](const std::string& s, int y, Color c) { hud::text(dst, s, cx - hud::textW(s) / 2, y, c); };
  centred(m.Name, 74, Color{235, 235, 245, 230});
  if (!m.Status.empty()) centred(m.Status, 90, Color{180, 200, 230, 210});
  if (!m.Over) return;

  const std::string title = m.Winner.empty() ? "GAME OVER" : m.Winner;
  std::optional<std::string> prize;
  if (m.Prize > 0) prize = "WINNING TEAM  +" + ui::cr(m.Prize);
  const std::string footer =
      m.ResetIn > 0 ? base::Sprintf("Next game in %.0f...", std::ceil(std::min(m.ResetIn, 1e15)))
                    : "Next game starts shortly...";
  const int bw = std::max({hud::textW(title), prize ? ui::creditWidth(*prize) : 0, hud::textW(footer)}) + 56;
  const int bh = prize ? 86 : 64;
  const int bx = cx - bw / 2, by = ipart(viewH) / 3 - bh / 2;
  hud::box(dst, bx, by, bw, bh, Color{20, 20, 30, 215});
  platform::StrokeRect(dst, static_cast<float>(bx), static_cast<float>(by), static_cast<float>(bw),
                       static_cast<float>(bh), 2, Color{235, 200, 110, 235}, false);
  int y = by + 24;
  centred(title, y, Color{255, 230, 150, 255});
  if (prize) {
    y = by + 44;
    ui::creditText(dst, *prize, cx - ui::creditWidth(*prize) / 2, y, Color{150, 230, 160, 255});
  }
  centred(footer, y + 20, Color{170, 180, 205, 220});
}

}  // namespace render
