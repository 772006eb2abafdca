// What the tick emits on its own: engine exhaust from the nozzles, reverse jets, the smoke behind
// bombs in flight, and the cap that keeps the list near its size.
#include <algorithm>
#include <numbers>

#include "render/game.h"
#include "render/hull_art.h"

namespace render {

namespace {

// Beyond the view, in pixels, that ships still puff exhaust and bombs still smoke.
constexpr double kExhaustMargin = 140;
constexpr double kTrailMargin = 120;

}  // namespace

// Adds this tick's puffs for living ships and trims the list once at the end. Without a snapshot
// it returns before the trim.
void Game::emitExhaust() {
  if (!snap) return;
  const double pi = std::numbers::pi;
  for (const snapshot::Ship& s : snap->Ships) {
    if (!s.Alive) continue;
    // The controlled or followed ship skips the view test and the otherExhaust setting, and its
    // particles carry the mark that capParticles spares.
    const bool own = s.ID == controlledID || s.ID == focusID;
    if (!own && !(otherExhaust && onScreen(s.Pos, kExhaustMargin))) continue;
    const sim::Vec2 side = dirOf(s.Angle + pi / 2);
    if (s.Control.Thrust) {
      const sim::Vec2 back = dirOf(s.Angle + pi);
      // The afterburner counts only while energy is left. It doubles the puffs and scales speed
      // and life by 1.6, so 60 to 130 px/s becomes 96 to 208.
      const bool ab = s.Control.Afterburner && s.Energy > 0;
      const int per = ab ? 4 : 2;
      const double k = ab ? 1.6 : 1;
      for (const dpt& n : enginesFor(s.HullType)) {
        const sim::Vec2 at = shipLocalToWorld(s, n.X, n.Y);
        for (int j = 0; j < per; j++) {
          const double us = rng.Float64();
          const double speed = (60 + 70 * us) * k;
          const double ul = rng.Float64();
          const double lateral = (ul - 0.5) * 50;
          const double life = rng.Float64();
          particle p;
          p.pos = at;
          p.vel = back.Scale(speed).Add(s.Vel.Scale(0.35)).Add(side.Scale(lateral));
          p.life = p.maxLife = (0.45 + 0.25 * life) * k;
          p.own = own;
          parts.push_back(p);
        }
      }
    }
    // Tested apart from thrust, so a ship holding both emits both. The jet leaves ahead of the
    // centre, at 0.7 of the radius, and blows forward.
    if (s.Control.Reverse) {
      const sim::Vec2 fwd = dirOf(s.Angle);
      const sim::Vec2 at = s.Pos.Add(fwd.Scale(0.7 * s.Stats.Radius));
      for (int j = 0; j < 2; j++) {
        const double us = rng.Float64();
        const double speed = 50 + 80 * us;
        const double ul = rng.Float64();
        const double lateral = (ul - 0.5) * 50;
        const double life = rng.Float64();
        particle p;
        p.pos = at;
        p.vel = fwd.Scale(speed).Add(s.Vel.Scale(0.2)).Add(side.Scale(lateral));
        p.life = p.maxLife = 0.3 + 0.2 * life;
        p.reverse = true;
        p.own = own;
        parts.push_back(p);
      }
    }
  }
  capParticles();
}

void Game::emitBombTrails() {
  if (!snap) return;
  for (uint32_t i : bombsAndMines()) {
    const snapshot::Bullet& b = snap->Bullets[i];
    if (!b.IsBomb || b.IsMine || !onScreen(b.Pos, kTrailMargin)) continue;
    const double speed = b.Vel.Len();
    // At 1 px/s or less there is no usable heading, and a standing bomb would divide by zero; its
    // smoke then only jitters around it.
    const sim::Vec2 back = speed > 1 ? b.Vel.Scale(-1 / speed) : sim::Vec2{};
    for (int j = 0; j < 4; j++) {
      const double us = rng.Float64();
      const double s = 20 + 45 * us;
      const double jx = rng.Float64();
      const double jy = rng.Float64();
      const double ul = rng.Float64();
      const double px = rng.Float64();
      const double py = rng.Float64();
      particle p;
      p.vel = b.Vel.Scale(0.06).Add(back.Scale(s)).Add({(jx - 0.5) * 30, (jy - 0.5) * 30});
      p.life = p.maxLife = 0.3 + 0.55 * ul;
      // Starts 6 px behind the bomb's centre, scattered by up to 3 px on each axis.
      p.pos = b.Pos.Add(back.Scale(6)).Add({(px - 0.5) * 6, (py - 0.5) * 6});
      p.bombLvl = b.Level;
      parts.push_back(p);
    }
  }
  capParticles();
}

// New particles are appended, so the front of the list is the oldest. The predicate shares n by
// reference because the algorithm may copy it. Ten over the cap removes the first ten that aren't
// own and keeps the order of the rest.
void Game::capParticles() {
  if (parts.size() <= kParticleCap) return;
  size_t n = parts.size() - kParticleCap;
  // Oldest first; the own ship's exhaust stays even when that leaves the list over the cap.
  std::erase_if(parts, [&n](const particle& p) {
    if (n == 0 || p.own) return false;
    n--;
    return true;
  });
}

}  // namespace render
