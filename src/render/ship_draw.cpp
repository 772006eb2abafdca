// Drawing one ship: engine flames, the nozzle glow that follows thrust, and the hull sprite
// with its warp-in pop.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "platform/polygon.h"
#include "platform/vector.h"
#include "render/game.h"
#include "render/hull_art.h"

namespace render {

namespace {

// A ship without an entry reads as 0 and the lookup adds nothing to the map. For the spawn timer 0
// means no warp-in pop; for the thrust timer it means the glow at full strength.
double entry(const std::map<uint64_t, double>& m, uint64_t id) {
  auto it = m.find(id);
  return it == m.end() ? 0 : it->second;
}

}  // namespace

void Game::drawShipFlame(const platform::Image& dst, const snapshot::Ship& s) const {
  if (!s.Control.Thrust) return;
  // Flicker factor, swinging between 0.46 and 1.10 with the tick count; one cycle takes about 11
  // ticks.
  const double f = 0.78 + 0.32 * std::sin(0.55 * static_cast<double>(tick));
  const auto& nozzles = enginesFor(s.HullType);
  const double k = nozzles.size() > 1 ? 0.82 : 1;
  const double R = s.Stats.Radius;
  const double a = s.Angle, pi = std::numbers::pi;
  std::vector<platform::PathPoint> tri(3);
  // A triangle whose base, 2 * half wide, is centred on P and whose tip lies len behind the ship's
  // heading. The corners are worked out in world units, then moved to the screen by subtracting
  // the camera.
  auto flame = [&](sim::Vec2 P, double len, double half, Color c) {
    const sim::Vec2 tip = offset(P.X, P.Y, a + pi, len);
    const sim::Vec2 l = offset(P.X, P.Y, a + pi / 2, half);
    const sim::Vec2 r = offset(P.X, P.Y, a - pi / 2, half);
    tri[0] = {static_cast<float>(tip.X - camX), static_cast<float>(tip.Y - camY)};
    tri[1] = {static_cast<float>(l.X - camX), static_cast<float>(l.Y - camY)};
    tri[2] = {static_cast<float>(r.X - camX), static_cast<float>(r.Y - camY)};
    platform::FillPoly(dst, tri, c);
  };
  for (const dpt& n : nozzles) {
    const sim::Vec2 P = shipLocalToWorld(s, n.X, n.Y);
    // With f at its peak of 1.10 the outer flame is 0.88 of the radius long and at its lowest
    // 0.61, before k shortens it on ships with several nozzles. The paler core must be drawn
    // second to show on top.
    flame(P, (0.42 * f + 0.42) * R * k, 0.15 * R * k, Color{255, 130, 30, 200});
    flame(P, (0.26 * f + 0.26) * R * k, 0.085 * R * k, Color{255, 225, 130, 225});
  }
}

void Game::drawShipGlow(const platform::Image& dst, const snapshot::Ship& s) const {
  const double t = entry(thrustTimer, s.ID);
  if (t >= 1) return;
  const auto& nozzles = enginesFor(s.HullType);
  const double r = (nozzles.size() == 1 ? 0.2 : 0.13) * s.Stats.Radius;
  // The return above keeps 1 - t positive here, so the glow fades from 200 towards 0 as the timer
  // nears 1.
  const auto alpha = static_cast<uint8_t>(static_cast<int>(200 * (1 - t)));
  for (const dpt& n : nozzles) {
    const sim::Vec2 P = shipLocalToWorld(s, n.X, n.Y);
    platform::FillCircle(dst, static_cast<float>(P.X - camX), static_cast<float>(P.Y - camY), static_cast<float>(r),
                         Color{255, 180, 80, alpha}, true);
  }
}

void Game::drawShipSprite(const platform::Image& dst, const snapshot::Ship& s, Color team) const {
  const platform::Image img = spriteFor(team, s.HullType, hullSpritePx(s.Stats.Radius));
  const double w = img.Width();
  double scale = 1, alpha = 1;
  const double r = entry(spawnTimer, s.ID);
  if (r > 0) {
    // The timer counts down from 0.28, so t climbs from 0 to 1 and the growth slows towards the
    // end. At r = 0.14, t is 0.5, the scale 0.85 and the alpha 0.75; the sprite is opaque from t =
    // 2/3.
    const double t = 1 - r / 0.28;
    scale = 0.4 + 0.6 * t * (2 - t);
    alpha = std::clamp(1.5 * t, 0.0, 1.0);
  }
  platform::DrawImageOptions o;
  // The order matters: the sprite's middle goes to the origin first, so that scaling and turning
  // happen about it, and the move to the screen comes last. Using the width for both axes relies
  // on a square sprite.
  o.Geo.Translate(-w / 2, -w / 2);
  o.Geo.Scale(scale, scale);
  o.Geo.Rotate(s.Angle);
  o.Geo.Translate(s.Pos.X - camX, s.Pos.Y - camY);
  o.Filtering = platform::Filter::Linear;
  if (alpha < 1) o.Scale.ScaleAlpha(static_cast<float>(alpha));
  dst.DrawImage(img, o);
}

}  // namespace render
