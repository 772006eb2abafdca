// What a bot reads off its statistics, and the context of the fight it is in.
#include <cmath>

#include "sim/bot.h"
#include "sim/bot_math.h"
#include "sim/sense.h"
#include "sim/world.h"

namespace sim {

// Condenses a ship's statistics into scores and distances for its bot, then adds the facts of the
// current fight. profileOf reads the ship alone, through the small scoring helpers; botContextFor
// joins that profile to the nearest enemy in the world. It also writes the aim timer and bias back
// to the ship, so each call advances them by dt. A ship with an unnamed persona gets the first
// table entry.
const sim::Persona& persona(const Ship& s) {
  return s.Persona.Name.empty() ? personaTable().front() : s.Persona;
}

double bombCadenceOf(const ShipStats& st) {
  const double c = st.BombCooldown > 0 ? st.BombCooldown : 1.5;
  return clampF(1.5 - c, 0, 1);
}

// A cooldown of 0.3 s or more scores 0, and 0.1 s or less scores 1. The multifire bonus follows
// the first clamp, so it adds to 0 and not to a negative score.
double dakkaOf(const ShipStats& st) {
  const double f = st.FireCooldown > 0 ? st.FireCooldown : 0.25;
  double d = clampF((0.3 - f) / 0.2, 0, 1);
  if (st.Multifire) d = clampF(d + 0.35, 0, 1);
  return d;
}

// Two mines at the default 0.6 s delay score 0.4 * 0.5 + 0.6 * 0.933 = 0.76.
double mineOffenseOf(const ShipStats& st) {
  if (st.MaxMines <= 0) return 0;
  const double d = st.MineDelay > 0 ? st.MineDelay : 0.6;
  const double count = clampF(0.25 * static_cast<double>(st.MaxMines), 0.25, 1);
  return clampF(0.4 * count + 0.6 * clampF((2 - d) / 1.5, 0, 1), 0, 1);
}

botProfile profileOf(const Ship& s) {
  const ShipStats& st = s.Stats;
  botProfile q;
  q.gunRange = st.BulletSpeed * st.BulletLife;
  if (q.gunRange <= 0) q.gunRange = 1200;
  q.speedFactor = clampF((st.MaxSpeed - 450) / 500, 0, 1);
  q.bombCadence = bombCadenceOf(st);
  q.dakka = dakkaOf(st);
  q.engageDist = (clampF(0.3 * q.gunRange, 240, 470) + 90 * q.speedFactor) * clampF(1 - 0.12 * q.dakka, 0.85, 1);
  q.fireRange = clampF(0.55 * q.gunRange, 400, 820);
  q.bouncing = st.BulletBounces != 0;
  q.mineOffense = mineOffenseOf(st);
  q.cheapAfterburner = st.AfterburnerEnergy > 0 && st.AfterburnerEnergy <= 1050;
  q.speedBoost = clampF(2 * afterburnerSpeedGain(st), 0, 1);
  q.thrustBoost = clampF(2 * afterburnerThrustGain(st), 0, 1);
  q.mobility = std::max(q.speedBoost, q.thrustBoost);

  // The bomb level counts as stored here, unclamped.
  double strength = st.BombSpeedFactor > 0 ? st.BombSpeedFactor : 0;
  strength += 0.25 * static_cast<double>(s.BombLevel);
  if (s.BombExplodePixels > 80) strength += (static_cast<double>(s.BombExplodePixels) - 80) / 120;
  if (st.BombShrapnel) strength += 0.4;
  strength += 0.2 * clampF(st.ShrapnelMul, 0, 2);
  strength += 0.3 * q.bombCadence;
  // Speed factor 0.5 and bomb level 2 reach just 1, which is not enough; a cadence of 0.5 lifts
  // that to 1.15.
  if (strength > 1) {
    q.bombRange = clampF(1.3 * q.engageDist, 380, 780);
    q.bombAimTol = clampF(0.08 + 0.05 * (strength - 1) + 0.04 * q.bombCadence, 0.06, 0.2);
  }
  return q;
}

botContext botContextFor(World& w, Ship& s, double dt) {
  botContext c;
  c.persona = persona(s);
  c.profile = profileOf(s);
  c.selfEnergy = energyFrac(s);
  c.target = nearestFightableEnemy(w, s);
  // Without a target the aim timer stands still and no random draw is taken.
  if (c.target == nullptr) return c;
  const Ship& t = *c.target;
  c.dist = t.Pos.Sub(s.Pos).Len();
  c.lineOfSight = !lineBlocked(w, s.Pos, t.Pos);
  c.canShoot = c.lineOfSight || (s.Stats.BulletBounces != 0 && c.dist < 760);
  c.targetEnergy = energyFrac(t);
  // The aiming error is redrawn every 0.25 s of targeted thinking.
  s.aimTimer -= dt;
  if (s.aimTimer <= 0) {
    s.aimTimer = 0.25;
    s.aimBias = 0;
    // Full skill takes no draw; skill 0.55 keeps the bias within 0.3 * 0.45 = 0.135 rad either
    // way.
    if (c.persona.Skill < 1 && w.Rng) {
      const double u = frand(w);
      s.aimBias = (2 * u - 1) * 0.3 * (1 - c.persona.Skill);
    }
  }
  c.aimAngle = aimLeadSpeed(s, t, s.Stats.BulletSpeed) + s.aimBias;
  c.aimError = normalizeAngle(c.aimAngle - s.Angle);
  return c;
}

}  // namespace sim
