// Ageing the particles and drawing them: one textured batch of dot quads, tinted by kind and
// life, in as few draws as 16-bit indices allow.
#include <algorithm>

#include "platform/glow.h"
#include "render/colors.h"
#include "render/game.h"

namespace render {

namespace {

// Particles this far outside the view are not drawn.
constexpr double kDrawMargin = 20;

// The cast drops the fraction before the clamp, so 217.5 becomes 217, and a value past either end
// sticks at 0 or 255 instead of wrapping in the byte.
uint8_t chan(double v) { return static_cast<uint8_t>(std::clamp(static_cast<int>(v), 0, 255)); }
Color rgba(double r, double g, double b, double a) { return Color{chan(r), chan(g), chan(b), chan(a)}; }

}  // namespace

// `o` is the share of life left, 1 at birth and 0 at the end. The three ramps meet where they
// join: age 0.18 gives (255, 150, 30) from both sides and age 0.4 gives (255, 215, 45), so a
// change to one end needs the same change in its neighbour or the colour jumps.
Color exhaustColor(double o) {
  const double a = 1 - o;
  if (a < 0.18) {
    const double t = a / 0.18;
    return rgba(255, 50 + 100 * t, 20 + 10 * t, 230 * o);
  }
  if (a < 0.4) {
    const double t = (a - 0.18) / 0.22;
    return rgba(255, 150 + 65 * t, 30 + 15 * t, 230 * o);
  }
  const double t = std::min(1.0, (a - 0.4) / 0.6);
  return rgba(255 - 125 * t, 215 - 85 * t, 45 + 95 * t, 230 * o);
}

// Two ramps that meet at age 0.25 in (20, 150, 255); the second ends at (50, 110, 160) while alpha
// runs out with `o`.
Color reverseExhaustColor(double o) {
  const double a = 1 - o;
  if (a < 0.25) {
    const double s = 4 * a;
    return rgba(40 - 20 * s, 80 + 70 * s, 220 + 35 * s, 190 * o);
  }
  const double t = std::min(1.0, (a - 0.25) / 0.75);
  return rgba(20 + 30 * t, 150 - 40 * t, 255 - 95 * t, 190 * o);
}

Color bombTrailColor(int64_t level, double o) {
  // The level is clamped before it becomes an index, so a level out of range still reads inside
  // the table.
  const Color c = levelColors[static_cast<size_t>(clampLvl(level))];
  const double a = 1 - o;
  return rgba(c.R + (120 - c.R) * a, c.G + (120 - c.G) * a, c.B + (130 - c.B) * a, 220 * o);
}

// The predicate both moves and judges a particle, which works because `std::erase_if` calls it
// once per element. Survivors keep their order, oldest first.
void Game::stepParticles(double dt) {
  const double W = mapInfo.Wall;
  std::erase_if(parts, [&](particle& p) {
    p.life -= dt;
    if (p.life <= 0) return true;
    p.pos = p.pos.Add(p.vel.Scale(dt));
    // The drag is per call and not scaled by `dt`, so changing the step rate changes how far
    // particles drift.
    p.vel = p.vel.Scale(0.96);
    const sim::Vec2 q = p.pos;
    if (q.X < W || q.Y < W || q.X > mapInfo.Width - W || q.Y > mapInfo.Height - W) return true;
    return mapInfo.Blocked(q, 0);
  });
  // Bursts also arrive while the menu is open, when nothing else caps the list.
  capParticles();
}

void Game::drawParticles(const platform::Image& dst) {
  partVerts.clear();
  for (const particle& p : parts) {
    if (!onScreen(p.pos, kDrawMargin)) continue;
    // A zero `maxLife` counts as fully aged rather than dividing by zero.
    const double o = p.maxLife > 0 ? std::clamp(p.life / p.maxLife, 0.0, 1.0) : 0;
    Color c;
    double h = 0;
    // The order of the tests is the priority when several marks are set: a flash wins over
    // everything below it. `h` is half the quad's side in pixels.
    if (p.flash) {
      c = rgba(255, 180 + 75 * o, 160 * o, 255 * o);
      h = 1.5 + 3.5 * o;
    } else if (p.red) {
      c = rgba(255, 60 * o, 40 * o, 255 * o);
      h = 1.5 + 3 * o;
    } else if (p.coolHit) {
      c = rgba(150 * o, 190 * o, 255, 235 * o);
      h = 1.5 + 3 * o;
    } else if (p.bombLvl > 0) {
      c = bombTrailColor(p.bombLvl, o);
      h = 1 + 2.4 * o;
    } else if (p.reverse) {
      c = reverseExhaustColor(o);
      h = 1 + 2.2 * o;
    } else if (p.big) {
      c = exhaustColor(o);
      h = 2.5 + 5 * o;
    } else {
      c = exhaustColor(o);
      h = 1 + 2.2 * o;
    }
    const auto x = static_cast<float>(p.pos.X - camX), y = static_cast<float>(p.pos.Y - camY);
    const auto hf = static_cast<float>(h);
    const float r = c.R / 255.0f, g = c.G / 255.0f, b = c.B / 255.0f, a = c.A / 255.0f;
    partVerts.push_back({x - hf, y - hf, 0, 0, r, g, b, a});
    partVerts.push_back({x + hf, y - hf, 1, 0, r, g, b, a});
    partVerts.push_back({x + hf, y + hf, 1, 1, r, g, b, a});
    partVerts.push_back({x - hf, y + hf, 0, 1, r, g, b, a});
  }
  if (partVerts.empty()) return;
  const platform::Image& dot = platform::DotImage();
  const platform::Rect src = dot.Bounds();
  const auto sx0 = static_cast<float>(src.MinX), sy0 = static_cast<float>(src.MinY);
  const auto sw = static_cast<float>(src.W()), sh = static_cast<float>(src.H());
  // The corners were stored as 0 or 1; here they become pixel positions inside the dot image.
  for (platform::Vertex& v : partVerts) {
    v.SrcX = sx0 + v.SrcX * sw;
    v.SrcY = sy0 + v.SrcY * sh;
  }
  const size_t quads = partVerts.size() / 4;
  const size_t perDraw = std::min(quads, kBatchQuads);
  // The indices depend only on the number of quads, so the list is kept between frames and rebuilt
  // when that number changes.
  if (partIdx.size() != perDraw * 6) {
    partIdx.clear();
    for (size_t q = 0; q < perDraw; q++) {
      // The largest base is 4 * 16383 = 65532, and its last corner, 65535, just fits 16 bits.
      const auto n = static_cast<uint16_t>(4 * q);
      for (uint16_t k : {0, 1, 2, 0, 2, 3}) partIdx.push_back(static_cast<uint16_t>(n + k));
    }
  }
  platform::DrawTrianglesOptions opts;
  opts.Mode = platform::ColorMode::Straight;
  opts.BlendMode = platform::Blend::Normal;
  opts.Filtering = platform::Filter::Linear;
  // Past 16,384 quads the indices would wrap: the rest go in further draws of the same kind.
  for (size_t first = 0; first < quads; first += kBatchQuads) {
    const size_t n = std::min(kBatchQuads, quads - first);
    // Each draw's vertices start at its own first quad, so the same indices, counted from 0, serve
    // every draw.
    const std::span<const platform::Vertex> v(partVerts.data() + 4 * first, 4 * n);
    const std::span<const uint16_t> idx(partIdx.data(), 6 * n);
    dst.DrawTriangles(v, idx, dot, opts);
  }
}

}  // namespace render
