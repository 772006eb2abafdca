// The energy bar at the top centre with its ticks every 250 energy, the red vignette that pulses
// while the flown ship runs low, and the key-hint line at the bottom.
#include <algorithm>
#include <cmath>

#include "base/format.h"
#include "platform/glow.h"
#include "platform/text.h"
#include "platform/vector.h"
#include "render/game.h"
#include "render/hud/hud_draw.h"

namespace render {

using hud::ipart;

namespace {

constexpr double kTickStep = 250;
constexpr double kLowEnergy = 0.25;
constexpr double kMinTickGap = 4;  // pixels
constexpr int kMaxTicks = platform::kMaxImageEdge / static_cast<int>(kMinTickGap) + 2;

void hint(const platform::Image& dst, double viewW, double viewH, const std::string& s) {
  platform::DebugPrintAt(dst, s, ipart(viewW) / 2 - hud::textW(s) / 2, ipart(viewH) - 16);
}

}  // namespace

void Game::drawHUD(const platform::Image& dst) {
  if (freeCam) {
    drawStatsPanel(dst);
    if (!hideHints) {
      platform::DebugPrintAt(dst, "FREE SPECTATE    Arrows pan    SHIFT faster    ESC menu", ipart(viewW) / 2 - 192,
                             ipart(viewH) - 16);
    }
    return;
  }
  const snapshot::Ship* F = focusShip();
  if (!F) return;
  // Ship values come off the network: a value that is not a finite number counts as none.
  const double m = std::max(1.0, hud::finiteOr(F->Stats.MaxEnergy, 1));
  const double e = std::max(0.0, hud::finiteOr(F->Energy, 0));
  drawLowEnergyVignette(dst, e / m);

  // The layout narrows the bar where the view has less room than its length.
  const hud::layout L = hudLayout();
  const double scale = L.barScale, w = scale * m, x0 = L.barX;
  hud::panel(dst, x0 - 3, 7, w + 6, 26, Color{30, 32, 46, 255});
  if (e > 0) {
    hud::box(dst, x0, 10, scale * std::min(e, m), 20,
             e / m < kLowEnergy ? Color{220, 70, 70, 255} : Color{90, 220, 140, 255});
  }
  // The bar is never wider than the view, which is never wider than the largest image: a huge
  // maximum costs no more ticks than a small one. Ticks closer than a few pixels would be a
  // smear, not marks.
  const bool ticks = scale * kTickStep >= kMinTickGap;
  for (int i = 0; i < kMaxTicks && ticks; i++) {
    const double k = (1 + i) * kTickStep;
    const auto x = static_cast<float>(x0 + scale * k);
    if (!(k < m) || x > viewW) break;
    platform::StrokeLine(dst, x, 12, x, 28, 1, Color{0, 0, 0, 90}, false);
  }
  drawStatsPanel(dst);

  if (controlledID != 0) {
    if (!hideHints) hint(dst, viewW, viewH, "WASD fly   SPACE guns   TAB bomb   / mine   SHIFT afterburner   ESC menu");
  } else {
    hint(dst, viewW, viewH, base::Sprintf("SPECTATING %s   ESC menu", pilotLabel(*F)));
  }
}

void Game::drawLowEnergyVignette(const platform::Image& dst, double r) {
  if (controlledID == 0 || !(r < kLowEnergy)) return;
  const double a = (kLowEnergy - r) * 4 * (0.82 + 0.18 * std::sin(static_cast<double>(tick) * 0.18)) * 0.85;
  if (!(a > 0.01)) return;
  const platform::Image& img = platform::VignetteImage();
  platform::DrawImageOptions o;
  o.Geo.Scale(viewW / img.Width(), viewH / img.Height());
  o.Filtering = platform::Filter::Linear;
  o.Scale.ScaleAlpha(static_cast<float>(a));
  dst.DrawImage(img, o);
}

}  // namespace render
