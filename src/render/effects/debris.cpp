// Debris: sticks and chunks that slow down, spin, bounce off the border wall and obstacles,
// shatter when they strike something (three generations at most), and smoke when they trail.
#include <cmath>
#include <numbers>

#include "platform/polygon.h"
#include "platform/vector.h"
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
    bool struck = false;
    if (s.pos.X < W) {
      s.pos.X = W;
      s.vel.X = kBounce * std::fabs(s.vel.X);
      struck = true;
    } else if (s.pos.X > mapInfo.Width - W) {
      s.pos.X = mapInfo.Width - W;
      s.vel.X = -kBounce * std::fabs(s.vel.X);
      struck = true;
    }
    if (s.pos.Y < W) {
      s.pos.Y = W;
      s.vel.Y = kBounce * std::fabs(s.vel.Y);
      struck = true;
    } else if (s.pos.Y > mapInfo.Height - W) {
      s.pos.Y = mapInfo.Height - W;
      s.vel.Y = -kBounce * std::fabs(s.vel.Y);
      struck = true;
    }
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
  for (const shard& s : debris) {
    if (!onScreen(s.pos, kDrawMargin)) continue;
    const uint8_t a = chan(s.maxLife > 0 ? 255 * s.life / s.maxLife : 0);
    const double sx = s.pos.X - camX, sy = s.pos.Y - camY;
    const double c = std::cos(s.angle), sn = std::sin(s.angle);
    if (s.shape.empty()) {
      platform::StrokeLine(dst, static_cast<float>(sx - sn * s.size), static_cast<float>(sy + c * s.size),
                           static_cast<float>(sx + sn * s.size), static_cast<float>(sy - c * s.size), 3,
                           Color{s.col.R, s.col.G, s.col.B, a}, true);
      continue;
    }
    polyScratch.clear();
    for (const sim::Vec2& p : s.shape) {
      polyScratch.push_back({static_cast<float>(sx + s.size * (p.X * c - p.Y * sn)),
                             static_cast<float>(sy + s.size * (p.X * sn + p.Y * c))});
    }
    platform::FillPoly(dst, polyScratch, Color{s.col.R, s.col.G, s.col.B, a});
    const Color edge{static_cast<uint8_t>(s.col.R / 2), static_cast<uint8_t>(s.col.G / 2),
                     static_cast<uint8_t>(s.col.B / 2), a};
    const size_t n = polyScratch.size();
    for (size_t j = 0; j < n; j++) {
      const platform::PathPoint& p = polyScratch[j];
      const platform::PathPoint& q = polyScratch[(j + 1) % n];
      platform::StrokeLine(dst, p.X, p.Y, q.X, q.Y, 1.5f, edge, true);
    }
  }
}

}  // namespace render
