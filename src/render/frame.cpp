// One drawn frame of the play view: map layers, projectiles, ships and names under a camera that
// follows a ship (or a free point) and shakes after nearby blasts; the screenshot of a run.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <numbers>

#include "base/numconv.h"
#include "base/utf8.h"
#include "maps/compile.h"

#include "platform/glow.h"
#include "platform/raster.h"
#include "platform/text.h"
#include "platform/vector.h"
#include "render/colors.h"
#include "render/game.h"
#include "render/hud/hud_draw.h"

namespace render {

namespace {

using platform::Image;

// An empty range gives its middle, where `std::clamp` would be undefined. For a map 800 wide in a
// view of 1000, `hi` is -200 and the result -100, which centres the map.
double clampMid(double v, double lo, double hi) {
  if (hi < lo) return (lo + hi) / 2;
  return std::clamp(v, lo, hi);
}

// Clamping as an int first keeps a computed alpha below 0 or above 255 from wrapping round in the
// byte.
Color withAlpha(Color c, int a) { return Color{c.R, c.G, c.B, static_cast<uint8_t>(std::clamp(a, 0, 255))}; }

}  // namespace

double clamp(double v, double lo, double hi) { return clampMid(v, lo, hi); }

Color Game::bgColor() const { return darkBG ? Color{0, 0, 0, 255} : Color{10, 10, 25, 255}; }

// Sets the view size that the camera and the culling work with. A height above the cap is cut to
// it and the width shrinks in proportion: 3840 x 2160 under a cap of 1080 becomes 1920 x 1080.
platform::Size Game::Layout(int w, int h) {
  if (maxRenderH > 0 && h > maxRenderH) {
    // The width needs the old height, so it is computed before `h` is overwritten; the 64-bit
    // product keeps large sizes from overflowing.
    w = static_cast<int>(static_cast<int64_t>(w) * maxRenderH / h);
    h = maxRenderH;
  }
  viewW = w;
  viewH = h;
  return {w, h};
}

// Tests against the camera as `updateCamera` last left it, shake included. `m` widens the view on
// all four sides and should cover how far the drawing reaches from its centre.
bool Game::onScreen(sim::Vec2 p, double m) const {
  return p.X >= camX - m && p.X <= camX + viewW + m && p.Y >= camY - m && p.Y <= camY + viewH + m;
}

// A free camera wins over the followed ship; with neither, the target stays at the map's origin.
void Game::updateCamera() {
  sim::Vec2 target{};
  if (freeCam) {
    target = {camFreeX, camFreeY};
  } else if (const snapshot::Ship* f = focusShip()) {
    target = f->Pos;
  }
  camX = clampMid(target.X - viewW / 2, 0, mapInfo.Width - viewW);
  camY = clampMid(target.Y - viewH / 2, 0, mapInfo.Height - viewH);
  // The shake is added after the clamp, so near a border the view may slip past the map's edge by
  // up to `shakeMag` pixels. A free camera never shakes.
  if (shakeMag > 0 && !freeCam) {
    const double u = rng.Float64();
    camX += (2 * u - 1) * shakeMag;
    const double u2 = rng.Float64();
    camY += (2 * u2 - 1) * shakeMag;
  }
}

// The strength falls in a straight line from 16 at the blast to 0 at `radius` + 280. With a radius
// of 120, a ship 100 px away gets 16 * (1 - 100 / 400) = 12.
void Game::addBombShake(sim::Vec2 b, double radius) {
  const snapshot::Ship* f = focusShip();
  if (!f || !f->Alive) return;
  const double d = f->Pos.Sub(b).Len();
  // Written as a negation so that a distance that is not a number also leaves the shake alone.
  if (!(d < radius + 280)) return;
  // The stronger shake wins; blasts do not add up.
  shakeMag = std::max(shakeMag, 16 * (1 - d / (radius + 280)));
}

// `level` indexes the colour table directly, so the caller must have clamped it; the same holds
// for the mine, shrapnel and plain bullet drawing below.
void Game::drawBomb(const Image& dst, const snapshot::Bullet& b, int level, float x, float y) const {
  const Color L = levelColors[static_cast<size_t>(level)];
  // The pulse runs from 0.64 to 1. Position is part of the phase, so bombs in different places do
  // not beat together.
  const double p = 0.82 + 0.18 * std::sin(0.011 * b.Pos.Y + 0.013 * b.Pos.X + 0.7 * static_cast<double>(tick));
  const auto fp = static_cast<float>(p);
  const Color core{54, 48, 52, 255};
  platform::FillCircle(dst, x, y, 15 * fp, withAlpha(L, 45), true);
  platform::FillCircle(dst, x, y, 9 * fp, Color{255, 140, 40, 150}, true);
  platform::FillCircle(dst, x, y, 5.5f, core, true);
  platform::FillCircle(dst, x + 2.4f, y - 1.6f, 3.2f, core, true);
  platform::FillCircle(dst, x - 2.4f, y + 2.4f, 2.8f, core, true);
  platform::FillCircle(dst, x, y, 2.8f * fp, Color{255, 235, 195, 235}, true);
}

void Game::drawMine(const Image& dst, const snapshot::Bullet& b, int level, float x, float y) const {
  const Color L = levelColors[static_cast<size_t>(level)];
  // `q` runs from 0.1 to 1, so the halo of a level 3 mine swells from about 10 to 14 px.
  const double q = 0.55 + 0.45 * std::sin(0.01 * b.Pos.X + 0.12 * static_cast<double>(tick));
  const Color grey{60, 64, 72, 255};
  platform::FillCircle(dst, x, y, static_cast<float>((2 * level + 8) * (0.7 + 0.3 * q)),
                       withAlpha(L, static_cast<int>(30 + 35 * q)), true);
  // Eight spikes, 45 degrees apart, from 3 to 6 px. They come before the body, whose 4.2 px radius
  // covers their inner ends.
  for (int k = 0; k < 8; k++) {
    const double a = k * std::numbers::pi / 4;
    const auto c = static_cast<float>(std::cos(a)), s = static_cast<float>(std::sin(a));
    platform::StrokeLine(dst, x + 3 * c, y + 3 * s, x + 6 * c, y + 6 * s, 1.5f, grey, true);
  }
  platform::FillCircle(dst, x, y, 4.2f, grey, true);
  platform::FillCircle(dst, x, y, 4.2f, Color{90, 96, 104, 255}, false);
  platform::FillCircle(dst, x, y, 2.4f, withAlpha(L, static_cast<int>(120 + 135 * q)), true);
}

void Game::drawShrapnel(const Image& dst, const snapshot::Bullet& b, int level, float x, float y) const {
  const Color L = levelColors[static_cast<size_t>(level)];
  const double phi = 0.17 * b.Pos.Y + 0.21 * b.Pos.X + 0.45 * static_cast<double>(tick);
  // Halving first keeps the sums within a byte: at most 127 + 80 = 207.
  const Color K{static_cast<uint8_t>(L.R / 2 + 75), static_cast<uint8_t>(L.G / 2 + 75),
                static_cast<uint8_t>(L.B / 2 + 80), 255};
  // The two strokes stand at right angles and turn together with `phi`, a long one of 7 px and a
  // short one of 3.5 px.
  const auto s = static_cast<float>(std::sin(phi)), c = static_cast<float>(std::cos(phi));
  platform::StrokeLine(dst, x - 3.5f * s, y + 3.5f * c, x + 3.5f * s, y - 3.5f * c, 2, K, true);
  platform::StrokeLine(dst, x + 1.75f * c, y + 1.75f * s, x - 1.75f * c, y - 1.75f * s, 1.5f, K, true);
}

void Game::drawPlainBullet(const Image& dst, const snapshot::Bullet& b, int level, float x, float y) const {
  const Color L = levelColors[static_cast<size_t>(level)];
  const Color T = trailColors[static_cast<size_t>(level)];
  const bulletTrail* trail = trailOf(b.ID);
  if (trail && trail->n >= 2) {
    // The trail's length follows the speed: 1000 px/s gives 22 px, and so dots at 6, 12 and 18.
    const double r = std::clamp(b.Vel.Len() * 0.022, 6.0, 60.0);
    double walked = 0, next = 6;
    // Walks from the last stored point towards the first and stops once the next dot would lie
    // beyond the trail's length.
    for (int i = trail->n - 1; i > 0 && next <= r; i--) {
      const sim::Vec2 a = trail->at(i), c = trail->at(i - 1);
      const double seg = c.Sub(a).Len();
      // Points that coincide would make the division by `seg` below fail.
      if (seg < 0.000001) continue;
      // `next` and `walked` are both distances from the trail's head, so the 6 px spacing carries
      // over corners. With two segments of 10 px, the second dot, at 12, falls 0.2 of the way
      // along the second one.
      while (next <= r && next <= walked + seg) {
        const double t = (next - walked) / seg;
        const sim::Vec2 p = a.Add(c.Sub(a).Scale(t));
        const int alpha = static_cast<int>((1 - next / r) * T.A);
        projSprites.Stamp(dst, ProjectileSprites::TrailDot, 0, static_cast<float>(p.X - camX),
                          static_cast<float>(p.Y - camY), withAlpha(T, alpha));
        next += 6;
      }
      walked += seg;
    }
  }
  const double s = std::sin(static_cast<double>(tick) * 0.4 + b.Pos.X * 0.05 + b.Pos.Y * 0.04);
  const double p = 0.5 * s + 0.5;
  if (b.Bounces != 0) {
    projSprites.Stamp(dst, ProjectileSprites::Dot, static_cast<float>(0.9 * p + 2.1), x, y, L);
  } else {
    projSprites.Stamp(dst, ProjectileSprites::Cross, static_cast<float>(p + 2.6), x, y, L);
  }
}

void Game::drawShipName(const Image& dst, const snapshot::Ship& s) {
  if (s.Pilot.empty()) return;
  double y = s.Pos.Y - camY - s.Stats.Radius - 12;
  if (showsSafetyLabel(s)) y -= 14;
  // Centres the name by taking 3.5 px per character, half of a 7 px glyph. Characters are counted
  // rather than bytes, so names outside ASCII stay centred too.
  const double x = s.Pos.X - camX - 3.5 * static_cast<double>(base::RuneCount(s.Pilot));
  hud::text(dst, s.Pilot, base::SaturateCast<int>(x), base::SaturateCast<int>(y), freqColor(s.Freq));
}

void Game::drawHill(const Image& dst) {
  if (!snap) return;
  const sim::Rect H = snap->Mode.Hill;
  if (!(H.W > 0)) return;
  hillScratch.clear();
  const std::vector<sim::Rect>* zones = &mapInfo.HillZones;
  // A map without hill zones of its own uses the mode's one rectangle, held in a scratch list so
  // that filling and outlining follow the same path.
  if (zones->empty()) {
    hillScratch.push_back(H);
    zones = &hillScratch;
  }
  for (const sim::Rect& z : *zones) {
    const double x = z.X - camX, y = z.Y - camY;
    // Comparisons with a value that is not a number are false, so the cull alone would let such a
    // zone through; the finite test stops it.
    if (x > viewW || y > viewH || x + z.W < 0 || y + z.H < 0 || !std::isfinite(x + y + z.W + z.H)) continue;
    platform::FillRect(dst, static_cast<float>(x), static_cast<float>(y), static_cast<float>(z.W),
                       static_cast<float>(z.H), Color{70, 52, 12, 46}, false);
  }
  for (const maps::Segment& g : maps::OutlineSegments(*zones, mapInfo.GridTile)) {
    platform::StrokeLine(dst, static_cast<float>(g.X1 - camX), static_cast<float>(g.Y1 - camY),
                         static_cast<float>(g.X2 - camX), static_cast<float>(g.Y2 - camY), 2, Color{235, 195, 90, 200},
                         false);
  }
  // The 28 px are half the width of the eight letters at 7 px each. The label sits over the mode's
  // rectangle even when the map's zones are what is filled.
  platform::DrawText(dst, "THE HILL", platform::BitmapFace(), base::SaturateCast<int>(H.X + H.W / 2 - camX) - 28,
                     base::SaturateCast<int>(H.Y - camY) - 6, Color{235, 200, 110, 230});
}

// Reads `snap` without a check, so the caller must have one. The picks are indices into its
// bullets and hold only while that same snapshot is in place.
void Game::drawProjectiles(const Image& screen) {
  const std::vector<snapshot::Bullet>& bullets = snap->Bullets;
  pickProjectiles();
  for (uint32_t i : projPick.points) {
    const snapshot::Bullet& b = bullets[i];
    platform::FillRect(screen, std::floor(static_cast<float>(b.Pos.X - camX)), std::floor(static_cast<float>(b.Pos.Y - camY)),
                       1, 1, levelColors[static_cast<size_t>(clampLvl(b.Level))], false);
  }
  const std::vector<uint32_t>& full = projPick.full;
  for (uint32_t i : full) {
    const snapshot::Bullet& b = bullets[i];
    if (b.IsBomb || b.IsMine || b.IsShrapnel || !onScreen(b.Pos, 30)) continue;
    // The same phase as in `drawPlainBullet`, so a bullet's glow and body swell together; change
    // both or neither.
    const double s = std::sin(b.Pos.X * 0.05 + static_cast<double>(tick) * 0.4 + b.Pos.Y * 0.04);
    const double p = 0.5 * s + 0.5;
    platform::DrawGlow(screen, levelColors[static_cast<size_t>(clampLvl(b.Level))], static_cast<float>(b.Pos.X - camX),
                       static_cast<float>(b.Pos.Y - camY), 4 * p + 4.5, 0.45 * p + 0.3);
  }
  // Mines, bombs and shrapnel first, then the plain projectiles over them: the plain ones are
  // stamps from one sheet, so however many there are they stay one batch.
  for (uint32_t i : full) {
    const snapshot::Bullet& b = bullets[i];
    if (!(b.IsMine || b.IsBomb || b.IsShrapnel) || !onScreen(b.Pos, 40)) continue;
    const int lvl = clampLvl(b.Level);
    const auto x = static_cast<float>(b.Pos.X - camX), y = static_cast<float>(b.Pos.Y - camY);
    // The mine test must come first: a mine can carry `IsBomb` as well and would otherwise be
    // drawn as a bomb.
    if (b.IsMine) {
      drawMine(screen, b, lvl, x, y);
    } else if (b.IsBomb) {
      drawBomb(screen, b, lvl, x, y);
    } else {
      drawShrapnel(screen, b, lvl, x, y);
    }
  }
  for (uint32_t i : full) {
    const snapshot::Bullet& b = bullets[i];
    if (b.IsMine || b.IsBomb || b.IsShrapnel || !onScreen(b.Pos, 40)) continue;
    drawPlainBullet(screen, b, clampLvl(b.Level), static_cast<float>(b.Pos.X - camX),
                    static_cast<float>(b.Pos.Y - camY));
  }
}

// Later calls paint over earlier ones, so the order here is the stacking order, from the
// background up to the menu and title. The launcher phase draws its own screen and leaves the tick
// and camera as they are.
void Game::Draw(const Image& screen) {
  if (phase == 1) {
    drawLauncher(screen);
    maybeCaptureScreenshot(screen);
    return;
  }
  const auto start = std::chrono::steady_clock::now();
  tick++;
  // Must run before anything is culled or placed, as the positions below are all taken relative to
  // `camX` and `camY`.
  updateCamera();
  platform::FillRect(screen, 0, 0, static_cast<float>(viewW), static_cast<float>(viewH), bgColor(), false);
  mapR.SetCamera(Camera{camX, camY, viewW, viewH, 0});
  mapR.SetTick(tick);
  mapR.drawStars(screen);
  mapR.drawWalls(screen);
  mapR.drawObstacles(screen);
  mapR.drawTiles(screen);
  mapR.drawSafeZone(screen);
  drawHill(screen);
  mapR.drawWormholes(screen);
  drawParticles(screen);
  if (snap) drawProjectiles(screen);
  drawWaves(screen);
  shipScratch.clear();
  if (snap) {
    for (const snapshot::Ship& s : snap->Ships) {
      // The pointers lead into the snapshot's ship list, so the scratch list is refilled each
      // frame and must not be used once the snapshot changes.
      if (s.Alive && onScreen(s.Pos, 60)) shipScratch.push_back(&s);
    }
  }
  // One pass per layer rather than per ship, so where ships overlap no flame or glow covers
  // another ship's sprite.
  for (const snapshot::Ship* s : shipScratch) drawShipFlame(screen, *s);
  for (const snapshot::Ship* s : shipScratch) drawShipGlow(screen, *s);
  for (const snapshot::Ship* s : shipScratch) drawShipSprite(screen, *s, freqColor(s->Freq));
  for (const snapshot::Ship* s : shipScratch) {
    drawShipName(screen, *s);
    if (s->ID == controlledID && showsSafetyLabel(*s)) drawSafetyLabel(screen, *s);
  }
  drawDebris(screen);
  drawSpawnFX(screen);
  drawEnergyLabel(screen);
  drawHUD(screen);
  drawModeHUD(screen);
  if (!freeCam) drawWeaponHUD(screen);
  drawKillFeed(screen);
  drawChat(screen);
  drawMinimap(screen);
  drawNotice(screen);
  drawTip(screen);
  if (!freeCam) drawRespawnCountdown(screen);
  if (showStats) {
    // The time is taken before the statistics, menu and title are drawn, so their cost is not in
    // the figure shown.
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    drawMs = ms;
    drawStats(screen, ms);
  }
  if (menuOpen) drawMenu(screen);
  if (titleScreen) drawTitle(screen);
  // Comes last so that the picture holds the overlays too.
  maybeCaptureScreenshot(screen);
}

// Frames count only while a path is set. With `shotAfter` at 3 the third call saves the picture
// and asks the program to quit, whether or not the file could be written.
void Game::maybeCaptureScreenshot(const Image& frame) {
  if (shotPath.empty()) return;
  frames++;
  if (frames < shotAfter) return;
  saveScreenshot(frame, shotPath);
  shouldQuit = true;
}

// Failures in reading the pixels or writing the file go to stderr only; the caller is not told.
void saveScreenshot(const Image& img, const std::string& path) {
  auto px = img.ReadPixels();
  if (!px.ok()) {
    std::fprintf(stderr, "screenshot: %s\n", px.error().Text().c_str());
    return;
  }
  auto st = platform::WritePNGFile(path, *px);
  if (!st.ok()) std::fprintf(stderr, "screenshot: %s\n", st.error().Text().c_str());
}

}  // namespace render
