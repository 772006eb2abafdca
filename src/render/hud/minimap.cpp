// The minimap at the bottom right: a window of the arena around the followed ship, zoomed by the
// hull's map zoom, over a background of walls and safe zones made once; the hill, bombs and
// mines, blinking blast marks, ships as team dots, and enemies just outside the window as dots
// on the border.
#include <algorithm>
#include <chrono>
#include <cmath>

#include "base/numconv.h"
#include "platform/vector.h"
#include "render/colors.h"
#include "render/game.h"
#include "render/hud/hud_draw.h"

namespace render {

namespace {

constexpr double kBGEdge = 1280;      // the background's longer side in pixels
constexpr double kBlastLife = 1.6;    // seconds a blast mark lives

float f(double v) { return static_cast<float>(v); }

struct window {
  double x0 = 0, y0 = 0, ww = 0, wh = 0;
  bool holds(sim::Vec2 p) const { return p.X >= x0 && p.X <= x0 + ww && p.Y >= y0 && p.Y <= y0 + wh; }
};

void fillScaled(const platform::Image& img, const sim::Rect& r, double k, Color c) {
  platform::FillRect(img, f(r.X * k), f(r.Y * k), f(r.W * k), f(r.H * k), c, false);
}

}  // namespace

void Game::drawMinimap(const platform::Image& dst) {
  const int64_t ms = wallMs ? wallMs()
                            : std::chrono::duration_cast<std::chrono::milliseconds>(
                                  std::chrono::system_clock::now().time_since_epoch())
                                  .count();
  // A clock before the epoch still blinks 0, 1, 0, ...
  drawMinimapPhase(dst, static_cast<int>(((ms / 250) % 2 + 2) % 2));
}

void Game::drawMinimapPhase(const platform::Image& dst, int blink) {
  const double W = mapInfo.Width, H = mapInfo.Height;
  // A map without extent (or with a broken one) has nothing to show.
  if (!(W > 0) || !(H > 0) || !std::isfinite(W) || !std::isfinite(H)) return;

  if (!minimapBG.Valid()) {
    const double k = kBGEdge / std::max(W, H);
    minimapBGScale = k;
    minimapBG = platform::NewImage(base::SaturateCast<int>(W * k), base::SaturateCast<int>(H * k));
    minimapBG.Fill(Color{0, 0, 0, 150});
    if (mapInfo.SafeZone.W > 0) fillScaled(minimapBG, mapInfo.SafeZone, k, Color{70, 200, 110, 200});
    for (const sim::Rect& z : mapInfo.SafeZones) {
      if (z.W > 0) fillScaled(minimapBG, z, k, Color{70, 200, 110, 200});
    }
    for (const sim::Rect& o : mapInfo.Obstacles) fillScaled(minimapBG, o, k, Color{96, 100, 134, 255});
  }

  // The window: centre and zoom from the free camera, the followed ship or the map's centre.
  sim::Vec2 centre{W / 2, H / 2};
  double zoom = 10;
  if (freeCam) {
    centre = {camFreeX, camFreeY};
  } else if (const snapshot::Ship* F = focusShip()) {
    centre = F->Pos;
    if (F->Stats.MapZoom > 0) zoom = static_cast<double>(F->Stats.MapZoom);
  }
  const double fr = std::clamp((zoom + 15) / 100, 0.02, 1.0);
  window v;
  v.ww = std::sqrt(fr) * W;
  v.wh = std::sqrt(fr) * H;
  v.x0 = clamp(hud::finiteOr(centre.X, W / 2) - v.ww / 2, 0, W - v.ww);
  v.y0 = clamp(hud::finiteOr(centre.Y, H / 2) - v.wh / 2, 0, H - v.wh);

  // 280 x 210 at the bottom right, smaller in a view too short for it and the scoreboard.
  const hud::area inset = hudLayout().minimap;
  const double left = inset.x, top = inset.y, kW = inset.w, kH = inset.h;
  if (inset.empty()) return;
  auto at = [&](sim::Vec2 p, float* x, float* y) {
    *x = f(left + (p.X - v.x0) * kW / v.ww);
    *y = f(top + (p.Y - v.y0) * kH / v.wh);
  };

  // 1. The background's part under the window, stretched over the inset.
  const double k = minimapBGScale;
  int c0 = base::SaturateCast<int>(v.x0 * k), c1 = base::SaturateCast<int>((v.x0 + v.ww) * k);
  int r0 = base::SaturateCast<int>(v.y0 * k), r1 = base::SaturateCast<int>((v.y0 + v.wh) * k);
  if (c1 < c0) std::swap(c0, c1);
  if (r1 < r0) std::swap(r0, r1);
  const platform::Image sub = minimapBG.SubImage(platform::Rect{c0, r0, c1, r1});
  if (sub.Width() > 0 && sub.Height() > 0) {
    platform::DrawImageOptions o;
    o.Geo.Scale(kW / sub.Width(), kH / sub.Height());
    o.Geo.Translate(left, top);
    dst.DrawImage(sub, o);
  }

  // 2. The frame.
  platform::StrokeRect(dst, f(left), f(top), f(kW), f(kH), 1.5f, Color{84, 84, 116, 255}, false);
  if (!snap) return;

  // 3. The hill, cut to the window.
  const sim::Rect& hill = snap->Mode.Hill;
  if (hill.W > 0) {
    const double hx0 = std::max(hill.X, v.x0), hy0 = std::max(hill.Y, v.y0);
    const double hx1 = std::min(hill.X + hill.W, v.x0 + v.ww), hy1 = std::min(hill.Y + hill.H, v.y0 + v.wh);
    if (hx1 > hx0 && hy1 > hy0) {
      float ax, ay, bx, by;
      at({hx0, hy0}, &ax, &ay);
      at({hx1, hy1}, &bx, &by);
      platform::FillRect(dst, ax, ay, bx - ax, by - ay, Color{120, 90, 24, 120}, false);
      platform::StrokeRect(dst, ax, ay, bx - ax, by - ay, 1, Color{235, 195, 90, 220}, false);
    }
  }

  // 4. Bombs and mines; a flood of them shows no more than the view's budget of points.
  size_t marked = 0;
  for (uint32_t i : bombsAndMines()) {
    const snapshot::Bullet& b = snap->Bullets[i];
    if (!b.IsBomb || !v.holds(b.Pos)) continue;
    if (++marked > kProjectilePointBudget) break;
    float x, y;
    at(b.Pos, &x, &y);
    if (b.IsMine) {
      platform::FillCircle(dst, x, y, 1.8f, Color{235, 235, 235, 255}, true);
    } else {
      platform::FillCircle(dst, x, y, 2.2f, levelColors[static_cast<size_t>(clampLvl(b.Level))], true);
    }
  }

  // 5. Blast marks, every other 250 ms; of a flood of them, those nearest the window's centre.
  if (blink == 0) {
    const sim::Vec2 mid{v.x0 + v.ww / 2, v.y0 + v.wh / 2};
    const auto& shown = effectPick.pick(
        bombMarks.size(), kDrawnBombMarks, mid, [&](size_t i) { return v.holds(bombMarks[i].pos); },
        [&](size_t i) { return bombMarks[i].pos; });
    for (uint32_t i : shown) {
      const bombMark& m = bombMarks[i];
      const double q = std::clamp(1 - m.age / kBlastLife, 0.0, 1.0);
      float x, y;
      at(m.pos, &x, &y);
      platform::FillCircle(dst, x, y, f(2 + 2.5 * q), Color{255, 40, 40, static_cast<uint8_t>(60 + 195 * q)}, true);
    }
  }

  // 6. Ships; the own dot darkens while the marks are off.
  for (const snapshot::Ship& s : snap->Ships) {
    if (!s.Alive || !v.holds(s.Pos)) continue;
    Color c = freqColor(s.Freq);
    float r = 3;
    if (s.ID == playerID) {
      r = 3.8f;
      if (blink == 1) c = Color{static_cast<uint8_t>(c.R / 2), static_cast<uint8_t>(c.G / 2), static_cast<uint8_t>(c.B / 2), 255};
    }
    float x, y;
    at(s.Pos, &x, &y);
    platform::FillCircle(dst, x, y, r, c, true);
  }

  // 7. Enemies just outside the window, pinned to the border.
  const snapshot::Ship* P = playerShip();
  if (!P) return;
  const window near{v.x0 - 0.6 * v.ww, v.y0 - 0.6 * v.wh, 2.2 * v.ww, 2.2 * v.wh};
  for (const snapshot::Ship& s : snap->Ships) {
    if (&s == P || !s.Alive || s.Freq == P->Freq || v.holds(s.Pos) || !near.holds(s.Pos)) continue;
    float x, y;
    at(s.Pos, &x, &y);
    x = std::clamp(x, f(left), f(left + kW));
    y = std::clamp(y, f(top), f(top + kH));
    platform::FillCircle(dst, x, y, 2, Color{150, 154, 170, 220}, true);
  }
}

}  // namespace render
