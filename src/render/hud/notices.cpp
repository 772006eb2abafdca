// The notice, a short red warning at a third of the view's height, and the onboarding tip near
// the bottom; both fade out at the end of their time.
#include <algorithm>

#include "render/game.h"
#include "render/hud/hud_draw.h"

namespace render {

using hud::ipart;

namespace {
constexpr double kNoticeFade = 1.5, kTipFade = 0.7;  // seconds
}  // namespace

void Game::drawNotice(const platform::Image& dst) {
  if (!(noticeTimer > 0) || noticeText.empty()) return;
  const double k = std::min(1.0, noticeTimer / kNoticeFade);
  const int w = hud::textW(noticeText);
  const int x = ipart(viewW) / 2 - w / 2, y3 = ipart(viewH) / 3;
  hud::box(dst, x - 14, y3 - 12, w + 28, 30, Color{20, 12, 14, static_cast<uint8_t>(ipart(170 * k))});
  hud::text(dst, noticeText, x, y3 + 8, Color{255, 90, 90, static_cast<uint8_t>(ipart(255 * k))});
}

void Game::drawTip(const platform::Image& dst) {
  if (!(tipTimer > 0) || tipText.empty()) return;
  const double k = std::min(1.0, tipTimer / kTipFade);
  const int w = hud::textW(tipText);
  const int x = ipart(viewW) / 2 - w / 2, vh = ipart(viewH);
  hud::box(dst, x - 14, vh - 62, w + 28, 28, Color{14, 22, 30, static_cast<uint8_t>(ipart(180 * k))});
  hud::text(dst, tipText, x, vh - 44, Color{140, 225, 220, static_cast<uint8_t>(ipart(255 * k))});
}

}  // namespace render
