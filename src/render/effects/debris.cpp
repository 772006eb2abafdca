// Debris: sticks and chunks that slow down, spin, bounce off the border wall and obstacles,
// shatter when they strike something (three generations at most), and smoke when they trail.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "platform/glow.h"
#include "render/game.h"

namespace render {

namespace {

constexpr double kDamping = 0.995;
constexpr double kBounce = 0.4;
constexpr int64_t kMaxGen = 3;
constexpr double kMinShatterSize = 4;
constexpr double kDrawMargin = 30;

uint8_t chan(double v) { return static_cast<uint8_t>(std::clamp(static_cast<int>(v), 0, 255)); }

}  // namespace

std::vector<shard> Game::splitShard(const shard& s) {
  const int64_t n = 2 + rng.Intn(2);
  const double base = std::atan2(s.vel.Y, s.vel.X);
  const double speed = s.vel.Len();
  std::vector<shard> out;
  for (int64_t i = 0; i < n; i++) {
    shard f;
    const double ud = rng.Float64();
    const double dir = base + (ud - 0.5) * 1.6;
    const double us = rng.Float64();
    const double v = (0.5 + 0.5 * us) * speed + 30;
    f.vel = {std::cos(dir) * v, std::sin(dir) * v};
    const double ua = rng.Float64();
    f.angle = 2 * std::numbers::pi * ua;
    const double uw = rng.Float64();
    f.spin = (uw - 0.5) * 16;
    f.life = s.life;
    f.maxLife = s.maxLife;
    const double uz = rng.Float64();
    f.size = (0.5 + 0.18 * uz) * s.size;
    f.col = s.col;
    f.gen = s.gen + 1;
    f.pos = s.pos;
    if (!s.shape.empty()) f.shape = chunkShape();  // sticks shatter into sticks
    out.push_back(std::move(f));
  }
  return out;
}

void Game::stepDebris(double dt) {
  const double W = mapInfo.Wall;
  std::vector<shard> made;
  size_t kept = 0;
  for (size_t i = 0; i < debris.size(); i++) {
    shard& s = debris[i];
    s.life -= dt;
    if (s.life <= 0) continue;
    const sim::Vec2 old = s.pos;
    s.pos = s.pos.Add(s.vel.Scale(dt));
    s.vel = s.vel.Scale(kDamping);
    s.angle += s.spin * dt;
    if (s.trail) {
      const double speed = s.vel.Len();
      const sim::Vec2 dir = speed > 1 ? s.vel.Scale(-1 / speed) : s.vel;
      for (int j = 0; j < 2; j++) {
        const double us = rng.Float64();
        const double sp = 20 + 40 * us;
        const double jx = rng.Float64();
        const double jy = rng.Float64();
        const double ul = rng.Float64();
        particle p;
        p.pos = s.pos;
        p.vel = s.vel.Scale(0.1).Add(dir.Scale(sp)).Add({(jx - 0.5) * 18, (jy - 0.5) * 18});
        p.life = p.maxLife = 0.2 + 0.35 * ul;
        parts.push_back(p);
      }
    }
    // One axis against the arena's edges: back inside and bounced away from the edge it passed.
    auto edge = [W](double& p, double& v, double size) {
      if (p < W) {
        p = W;
        v = kBounce * std::fabs(v);
        return true;
      }
      if (p > size - W) {
        p = size - W;
        v = -kBounce * std::fabs(v);
        return true;
      }
      return false;
    };
    const bool struckX = edge(s.pos.X, s.vel.X, mapInfo.Width);
    const bool struckY = edge(s.pos.Y, s.vel.Y, mapInfo.Height);
    bool struck = struckX || struckY;
    if (mapInfo.Blocked(s.pos, 0)) {
      const bool bx = mapInfo.Blocked({s.pos.X, old.Y}, 0);
      const bool by = mapInfo.Blocked({old.X, s.pos.Y}, 0);
      if (bx) s.vel.X = -kBounce * s.vel.X;
      if (by) s.vel.Y = -kBounce * s.vel.Y;
      if (!bx && !by) s.vel = s.vel.Scale(-kBounce);
      s.pos = old;
      // Stuck inside an obstacle: nowhere to bounce to.
      if (mapInfo.Blocked(old, 0)) continue;
      struck = true;
    }
    if (struck && !s.trail && s.gen < kMaxGen && s.size > kMinShatterSize) {
      for (shard& f : splitShard(s)) made.push_back(std::move(f));
      continue;
    }
    if (kept != i) debris[kept] = std::move(s);
    kept++;
  }
  debris.resize(kept);
  for (shard& f : made) debris.push_back(std::move(f));
}

void Game::drawDebris(const platform::Image& dst) {
  // All pieces go out as one anti-aliased mesh: a chunk is a fan from its centre inside a band
  // 1.5 px wide along its outline (chunk outlines are star-shaped about the centre), a stick one
  // quad. Thousands of pieces then cost one draw instead of a fill and a stroke per edge.
  const platform::Image& white = platform::WhiteSubImage();
  const platform::Rect wb = white.Bounds();
  const float u = static_cast<float>(wb.MinX) + 0.5f, v = static_cast<float>(wb.MinY) + 0.5f;
  platform::DrawTrianglesOptions opts;
  opts.Mode = platform::ColorMode::Premultiplied;
  opts.AntiAlias = true;
  debrisVerts.clear();
  debrisIdx.clear();
  auto flush = [&] {
    if (!debrisIdx.empty()) dst.DrawTriangles(debrisVerts, debrisIdx, white, opts);
    debrisVerts.clear();
    debrisIdx.clear();
  };
  // Fills take straight colours, strokes premultiplied ones, as the vector shapes do.
  auto vert = [&](double x, double y, float r, float g, float b, float a) {
    debrisVerts.push_back({static_cast<float>(x), static_cast<float>(y), u, v, r, g, b, a});
  };
  auto idx = [&](size_t base, std::initializer_list<size_t> is) {
    for (size_t i : is) debrisIdx.push_back(static_cast<uint16_t>(base + i));
  };
  const auto& shown = effectPick.pick(
      debris.size(), kDrawnDebris, viewCentre(), [&](size_t i) { return onScreen(debris[i].pos, kDrawMargin); },
      [&](size_t i) { return debris[i].pos; });
  for (uint32_t i : shown) {
    const shard& s = debris[i];
    const size_t n = s.shape.size();
    // Vertices this piece adds, so that 16-bit indices never wrap.
    if (debrisVerts.size() + 3 * n + 4 > 65535) flush();
    const uint8_t a8 = chan(s.maxLife > 0 ? 255 * s.life / s.maxLife : 0);
    const float a = a8 / 255.0f;
    const double sx = s.pos.X - camX, sy = s.pos.Y - camY;
    const double c = std::cos(s.angle), sn = std::sin(s.angle);
    const float R = s.col.R / 255.0f, G = s.col.G / 255.0f, B = s.col.B / 255.0f;
    if (n == 0) {
      const double ex = sn * s.size, ey = -c * s.size;  // half the stick
      const double nx = c * 1.5, ny = sn * 1.5;         // half its width, across it
      const size_t base = debrisVerts.size();
      vert(sx - ex + nx, sy - ey + ny, R, G, B, a);
      vert(sx + ex + nx, sy + ey + ny, R, G, B, a);
      vert(sx + ex - nx, sy + ey - ny, R, G, B, a);
      vert(sx - ex - nx, sy - ey - ny, R, G, B, a);
      idx(base, {0, 1, 2, 0, 2, 3});
      continue;
    }
    const float eR = static_cast<float>(s.col.R / 2) / 255.0f, eG = static_cast<float>(s.col.G / 2) / 255.0f,
                eB = static_cast<float>(s.col.B / 2) / 255.0f;
    // Centre, then per outline point: inner (fill), inner (band), outer (band).
    const size_t base = debrisVerts.size();
    vert(sx, sy, R * a, G * a, B * a, a);
    for (const sim::Vec2& p : s.shape) {
      const double px = s.size * (p.X * c - p.Y * sn), py = s.size * (p.X * sn + p.Y * c);
      const double d = std::hypot(px, py);
      const double in = d > 0.75 ? (d - 0.75) / d : 0, out = d > 0 ? (d + 0.75) / d : 0;
      vert(sx + px * in, sy + py * in, R * a, G * a, B * a, a);
      vert(sx + px * in, sy + py * in, eR, eG, eB, a);
      vert(sx + px * out, sy + py * out, eR, eG, eB, a);
    }
    for (size_t j = 0; j < n; j++) {
      const size_t k = (j + 1) % n;
      const size_t fj = 1 + 3 * j, fk = 1 + 3 * k;
      idx(base, {0, fj, fk});
      idx(base, {fj + 1, fk + 1, fk + 2, fj + 1, fk + 2, fj + 2});
    }
  }
  flush();
}

}  // namespace render
