// The launcher's animated backdrop, recomputed from the frame counter every frame: fill, nebula
// glows pulsing on the beat, a drifting star field, rising embers and the turning showcase ship;
// and the launcher's buttons, which may glow under the pointer.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "platform/glow.h"
#include "platform/vector.h"
#include "render/game.h"
#include "ui/hit.h"
#include "ui/widgets.h"

namespace render {

namespace {

constexpr double kTau = 2 * std::numbers::pi;

double frac(double x) { return x - std::floor(x); }
// x modulo m into [0, m), for m > 0.
double wrap(double x, double m) {
  // fmod keeps the sign of x, so a negative remainder is lifted by m: wrap(-80, 720) gives 640.
  const double r = std::fmod(x, m);
  return r < 0 ? r + m : r;
}
float f(double v) { return static_cast<float>(v); }
// Clamped before the cast, because converting a double outside the range of uint8_t is undefined.
uint8_t channel(double v) { return static_cast<uint8_t>(std::clamp(v, 0.0, 255.0)); }

}  // namespace

void Game::setLauncherStyle(const std::string& name) {
  const auto& styles = launcherStyles();
  auto it = styles.find(name);
  // An unknown name falls back to the first style in the order. That second lookup is not checked,
  // so the first name must be a key of the style table.
  if (it == styles.end()) it = styles.find(launcherStyleOrder().front());
  lcStyle = it->second;
  lcTitle = platform::Image{};  // the wordmark is rebuilt in the new accent
  seedLauncherStars(lcStyle.starCount);
}

void Game::seedLauncherStars(int count) {
  stars.clear();
  for (int i = 0; i < count; i++) {
    star s;
    // Positions are fractions of the view, scaled when drawn, so a resize needs no new stars. Each
    // star takes three draws in the order x, y, depth.
    s.pos.X = rng.Float64();
    s.pos.Y = rng.Float64();
    s.depth = 0.2 + 0.8 * rng.Float64();
    stars.push_back(s);
  }
}

double Game::lcBeat() const {
  if (sfx) {
    const sound::musicBeatResult b = sfx->musicBeat();
    if (b.playing) return b.phase;
  }
  // Without playing music a beat lasts 110 ticks: tick 55 gives 0.5, tick 110 is back at 0.
  return frac(static_cast<double>(tick) / 110);
}

void Game::drawLauncherBackdrop(const platform::Image& dst) {
  const launcherStyle& st = lcStyle;
  const double w = viewW, h = viewH, t = static_cast<double>(tick), beat = lcBeat();
  platform::FillRect(dst, 0, 0, f(w), f(h), st.bg, false);

  if (h > 0) {
    for (const nebulaBlob& b : st.nebula) {
      const double x = (b.x + b.driftX * std::sin(t / 900)) * w;
      const double y = (b.y + b.driftY * std::cos(t / 1100)) * h;
      // Radii are given for a view 1080 high: 520 becomes about 347 at 720.
      platform::DrawGlow(dst, b.col, f(x), f(y), h / 1080 * b.radius, b.alpha * (1 + b.pulse * std::sin(kTau * beat)));
    }
  }

  // wrap needs a positive modulus, hence the check on both sides.
  if (w > 0 && h > 0) {
    for (size_t i = 0; i < stars.size(); i++) {
      const star& s = stars[i];
      const double d = s.depth;
      // Deeper values drift faster, which gives parallax. The offset comes from the tick, so the
      // stored stars never change.
      const double o = d * st.starDrift * t;
      const double x = wrap(s.pos.X * w + o, w), y = wrap(0.6 * o + s.pos.Y * h, h);
      // The twinkle factor runs from 0.6 to 1, and the index shifts its phase so that stars of
      // like depth don't blink together.
      const double b =
          (150 * d + 40) * st.starBright * (0.8 + 0.2 * std::sin((d + 0.5) * 0.03 * t + static_cast<double>(i)));
      platform::FillRect(dst, f(x), f(y), f(d + 1), f(d + 1), Color{channel(b), channel(b), channel(b + 20), 255},
                         false);
    }
  }

  if (st.embers && w > 0 && h > 0) {
    for (int i = 0; i < 44; i++) {
      const double k = i;
      const double x = wrap(14 * std::sin(0.01 * t + k) + frac(0.5 + 0.1357 * k) * w, w);
      // Embers climb 0.2 to 0.6 px per tick and re-enter at the bottom.
      const double y = wrap(h - (53 * k + (0.2 + 0.4 * frac(0.731 * k)) * t), h);
      platform::DrawGlow(dst, st.accent, f(x), f(y), 3 + 2.5 * frac(0.917 * k), 0.08 + 0.08 * std::sin(0.05 * t + k));
    }
  }

  if (!st.shipHull.empty()) {
    // A twelfth of the height, 60 at 720, but at least 16.
    const double r = std::max(h / 3 * 0.25, 16.0);
    // The ship moves against menuShift: -0.24 puts it at 0.788 of the width.
    const double x = 0.5 * w - 1.2 * st.menuShift * w, y = 0.5 * h;
    snapshot::Ship s;
    s.HullType = st.shipHull;
    s.Alive = true;
    s.Control.Thrust = true;
    // The ship drawers place by the camera; the showcase sits on the screen itself.
    s.Pos = sim::Vec2{x + camX, y + camY};
    s.Angle = 0.004 * t;
    s.Stats.Radius = r;
    platform::DrawGlow(dst, st.shipColor, f(x), f(y), 1.6 * r, 0.16 + 0.07 * std::sin(kTau * beat));
    drawShipFlame(dst, s);
    drawShipSprite(dst, s, st.shipColor);
    drawShipGlow(dst, s);
  }
}

void Game::drawLauncherButton(const platform::Image& dst, const platform::Rect& r, std::string_view label,
                              bool disabled) {
  // Drawn first so the glow lies beneath the button.
  if (lcStyle.buttonGlow && !disabled && ui::hover(r)) {
    platform::DrawGlow(dst, lcStyle.accent, f((r.MinX + r.MaxX) / 2), f((r.MinY + r.MaxY) / 2), 0.62 * r.W(), 0.4);
  }
  ui::drawMenuButton(dst, r, label, false, disabled);
}

}  // namespace render
