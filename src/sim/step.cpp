#include <cmath>

#include "sim/bot_control.h"
#include "sim/world.h"

namespace sim {

namespace {
constexpr double kThinkInterval = 1.0 / 30;
}

void World::Step(double dt) {
  navBudget = 4;
  // All bots think before any ship moves, so a new Control applies in this same step.
  for (size_t i = 0; i < Ships.size(); i++) {
    Ship& s = *Ships[i];
    if (!s.IsBot || !s.Alive || s.Benched) continue;  // dead and benched clocks stand still
    if (!s.aiSeeded) {
      // A random start spreads the bots' thinks over the steps.
      const double u = randFloat();
      s.aiAccum = u / 30;
      s.aiSeeded = true;
    }
    s.aiAccum += dt;
    if (s.aiAccum >= kThinkInterval) {
      botControl(*this, s, s.aiAccum);
      s.aiAccum = 0;
    }
  }
  for (size_t i = 0; i < Ships.size(); i++) stepShip(*Ships[i], dt);
  stepBullets(dt);
  handleCollisions();
}

void World::stepShip(Ship& s, double dt) {
  if (s.Benched) return;
  if (s.Alive) {
    StepShipOnly(s, dt);
    stepFire(s, dt);
    return;
  }
  // Repeated subtraction: a ship killed in one step respawns 241 steps later at 1/120 s.
  s.RespawnTimer -= dt;
  if (!(s.RespawnTimer > 0)) respawn(s);
}

void World::StepShipOnly(Ship& s, double dt) {
  const ShipStats& st = s.Stats;
  const Input& in = s.Control;
  if (in.Left) s.Angle -= st.RotationSpeed * dt;
  if (in.Right) s.Angle += st.RotationSpeed * dt;

  const double burn = st.AfterburnerEnergy * 0.1 * dt;
  const bool boost = in.Afterburner && s.Energy >= burn;
  double thrust = st.MaxThrust;
  double cap = st.MaxSpeed;
  if (boost) {
    thrust = st.AfterburnerThrust > 0 ? st.AfterburnerThrust : 1.5 * st.MaxThrust;
    cap = st.AfterburnerSpeed > 0 ? st.AfterburnerSpeed : 1.6 * st.MaxSpeed;
  }
  const Vec2 f = fromAngle(s.Angle);
  if (in.Thrust) s.Vel = s.Vel.Add(f.Scale(thrust * dt));
  if (in.Reverse) s.Vel = s.Vel.Sub(f.Scale(thrust * dt));
  if (boost && (in.Thrust || in.Reverse)) s.Energy = std::max(0.0, s.Energy - burn);

  const double speed = s.Vel.Len();
  if (speed > cap && speed > 0) s.Vel = s.Vel.Scale(cap / speed);
  s.Pos = s.Pos.Add(s.Vel.Scale(dt));

  resolveWalls(s);
  resolveObstacles(s);
  resolveWormholes(s, dt);

  if (s.Energy < st.MaxEnergy) s.Energy = std::min(st.MaxEnergy, s.Energy + st.Recharge * 0.1 * dt);
  if (inSafeZone(s.Pos) && (in.Fire || in.Bomb)) s.Vel = {};
}

}  // namespace sim
