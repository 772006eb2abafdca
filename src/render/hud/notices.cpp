// The notice, a short red warning at a third of the view's height, and the onboarding tip near
// the bottom; both fade out at the end of their time.
#include <algorithm>

#include "render/game.h"
#include "render/hud/hud_draw.h"
#include "render/hud/layout.h"

namespace render {

using hud::ipart;

namespace {
constexpr double kNoticeFade = 1.5, kTipFade = 0.7;  // seconds
}  // namespace

void Game::drawNotice(const platform::Image& dst) {
  if (!(noticeTimer > 0) || noticeText.empty()) return;
  const double k = std::min(1.0, noticeTimer / kNoticeFade);
  // At a third of the height, or below the banner; cut to the room there.
  const hud::layout L = hudLayout();
  const hud::area& b = L.notice;
  if (b.empty()) return;  // no room this moment: the banner and the line being typed go first
  hud::box(dst, b.x, b.y, b.w, b.h, Color{20, 12, 14, static_cast<uint8_t>(ipart(170 * k))});
  hud::text(dst, hud::headChars(noticeText, L.noticeChars), b.x + 14, b.y + 20,
            Color{255, 90, 90, static_cast<uint8_t>(ipart(255 * k))});
}

void Game::drawTip(const platform::Image& dst) {
  if (!(tipTimer > 0) || tipText.empty()) return;
  const double k = std::min(1.0, tipTimer / kTipFade);
  // Near the bottom, wrapped to the room there; in a narrow view, in the stack below the panels.
  const hud::layout L = hudLayout();
  const hud::area& b = L.tip;
  if (b.empty()) return;  // no room this moment: the notice, the banner and the line being typed go first
  hud::box(dst, b.x, b.y, b.w, b.h, Color{14, 22, 30, static_cast<uint8_t>(ipart(180 * k))});
  int y = b.y + 18;
  for (std::string_view row : hud::wrapRows(tipText, L.tipChars)) {
    hud::text(dst, row, b.x + 14, y, Color{140, 225, 220, static_cast<uint8_t>(ipart(255 * k))});
    y += 20;
  }
}

}  // namespace render
