// The blast shockwaves and warp-in flashes: glow stamps and a few anti-aliased strokes each, for
// those in view (the nearest of them when more are than a frame draws).
#include <algorithm>
#include <cmath>

#include "platform/glow.h"
#include "platform/vector.h"
#include "render/game.h"

namespace render {

namespace {

uint8_t alpha(double a) { return static_cast<uint8_t>(std::clamp(static_cast<int>(a), 0, 255)); }

}  // namespace

void Game::drawWaves(const platform::Image& dst) {
  // A ring's glow reaches 130 px from its centre at the most.
  const auto& shown = effectPick.pick(
      waves.size(), kDrawnWaves, viewCentre(), [&](size_t i) { return onScreen(waves[i].pos, 130); },
      [&](size_t i) { return waves[i].pos; });
  for (uint32_t i : shown) {
    const shockwave& w = waves[i];
    const double t = w.maxLife > 0 ? w.life / w.maxLife : 0;
    const double u = 1 - t;
    const double R = std::min(0.7 * w.maxR, 130.0) * (0.35 + 0.65 * u * (2 - u));
    const auto x = static_cast<float>(w.pos.X - camX), y = static_cast<float>(w.pos.Y - camY);
    platform::DrawGlow(dst, w.col, x, y, R, 0.55 * t * t);
    platform::DrawGlow(dst, Color{255, 170, 80, 255}, x, y, 0.62 * R, 0.6 * t * t);
    platform::DrawGlow(dst, Color{255, 245, 215, 255}, x, y, 0.32 * R * (0.6 + 0.4 * t), 0.85 * t * t);
  }
}

void Game::drawSpawnFX(const platform::Image& dst) {
  // A flash's ring reaches 6 px past its radius from its centre, its spark 35 px.
  auto reach = [&](size_t i) { return 6 + std::max(spawnFX[i].maxR, 34.0); };
  const auto& shown = effectPick.pick(
      spawnFX.size(), kDrawnSpawnFX, viewCentre(), [&](size_t i) { return onScreen(spawnFX[i].pos, reach(i)); },
      [&](size_t i) { return spawnFX[i].pos; });
  // In three passes, rings, glows and sparks, each its own kind of draw: a flash is drawn as it
  // would be alone, and many of them take three draws rather than three each.
  auto each = [&](auto&& fn) {
    for (uint32_t i : shown) {
      const render::spawnFX& f = spawnFX[i];
      const double t = f.maxLife > 0 ? f.life / f.maxLife : 0;
      fn(f, t, static_cast<float>(f.pos.X - camX), static_cast<float>(f.pos.Y - camY));
    }
  };
  each([&](const render::spawnFX& f, double t, float x, float y) {
    const double u = 1 - t;
    platform::StrokeCircle(dst, x, y, static_cast<float>(5 + f.maxR * u * (2 - u)), 2,
                           Color{130, 185, 255, alpha(210 * t)}, true);
  });
  each([&](const render::spawnFX&, double t, float x, float y) {
    const double g = 24 * (0.5 + 0.5 * t);
    platform::DrawGlow(dst, Color{90, 150, 255, 255}, x, y, g, 0.85 * t);
    platform::DrawGlow(dst, Color{225, 238, 255, 255}, x, y, 0.42 * g, 0.95 * t);
  });
  each([&](const render::spawnFX&, double t, float x, float y) {
    const Color spark{185, 222, 255, alpha(235 * t)};
    const auto h = static_cast<float>(34 * t * t);
    platform::StrokeLine(dst, x - h, y, x + h, y, 2, spark, true);
    platform::StrokeLine(dst, x, y - h, x, y + h, 2, spark, true);
    platform::StrokeLine(dst, x - h / 2, y - h / 2, x + h / 2, y + h / 2, 1.5f, spark, true);
    platform::StrokeLine(dst, x - h / 2, y + h / 2, x + h / 2, y - h / 2, 1.5f, spark, true);
  });
}

}  // namespace render
