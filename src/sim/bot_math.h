// Small conventions shared by the bot senses and the bot controller.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>

#include "sim/geom.h"
#include "sim/records.h"
#include "sim/ship.h"
#include "sim/weapons.h"

namespace sim {

struct World;

inline double clampF(double x, double lo, double hi) { return std::max(lo, std::min(hi, x)); }

// Wraps into (-pi, pi]. Angles are never wrapped elsewhere, so a ship that has spun many turns
// still lands here in a few rounds; a non-finite angle is left as it is instead of looping.
inline double normalizeAngle(double a) {
  if (!std::isfinite(a)) return a;
  if (a > 1e6 || a < -1e6) a = std::remainder(a, 2 * std::numbers::pi);
  while (a > std::numbers::pi) a -= 2 * std::numbers::pi;
  while (a <= -std::numbers::pi) a += 2 * std::numbers::pi;
  return a;
}

// Turn toward a heading error, with a dead band so bots do not jitter on target. Right turns
// clockwise (increases Angle).
inline void steerInput(Input& in, double err) {
  if (err > 0.07) in.Right = true;
  if (err < -0.07) in.Left = true;
}

inline double energyFrac(const Ship& s) { return s.Stats.MaxEnergy <= 0 ? 1 : s.Energy / s.Stats.MaxEnergy; }

inline Vec2 forwardOf(const Ship& s) { return fromAngle(s.Angle); }

// How much the afterburner raises the speed cap and the thrust, as a fraction of the plain value.
inline double afterburnerSpeedGain(const ShipStats& st) {
  if (st.MaxSpeed <= 0) return 0;
  const double s = st.AfterburnerSpeed > 0 ? st.AfterburnerSpeed : 1.6 * st.MaxSpeed;
  return clampF(s / st.MaxSpeed - 1, 0, 5);
}
inline double afterburnerThrustGain(const ShipStats& st) {
  if (st.MaxThrust <= 0) return 0;
  const double t = st.AfterburnerThrust > 0 ? st.AfterburnerThrust : 1.5 * st.MaxThrust;
  return clampF(t / st.MaxThrust - 1, 0, 5);
}

// The next value in [0, 1) of the world's generator; 0 without one.
double frand(World& w);

}  // namespace sim
