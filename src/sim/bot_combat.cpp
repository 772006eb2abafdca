// Bot combat: kiting with hysteresis, strafing around the preferred distance, chasing, bombs and
// mines.
#include <cmath>

#include "sim/bot.h"
#include "sim/bot_math.h"
#include "sim/sense.h"
#include "sim/world.h"

namespace sim {

namespace {

// A zero vector comes back unchanged, which avoids dividing by zero; its length is then 0 rather
// than 1.
Vec2 unitOr(Vec2 v) {
  const double len = v.Len();
  return len != 0 ? Vec2{v.X / len, v.Y / len} : v;
}

// The bot's heading, or its course once it moves.
Vec2 courseOf(const Ship& s) { return unitOr(s.Vel.Len() >= 30 ? s.Vel : forwardOf(s)); }

// Takes 1 for ahead and -1 for behind and tests one ship-sized spot, not the way to it. With a
// radius of 14 the spot lies 2 * 14 + 40 = 68 px from the ship's centre.
bool probeFree(World& w, const Ship& s, double dir) {
  const Vec2 p = s.Pos.Add(forwardOf(s).Scale(dir * (2 * s.Stats.Radius + 40)));
  return !blockedAt(w, p, s.Stats.Radius);
}

double bombMuzzleSpeed(const Ship& s) {
  const double b = s.Stats.BombSpeedFactor > 0 ? s.Stats.BombSpeedFactor : 0.45;
  return b * s.Stats.BulletSpeed + s.Vel.Len();
}

}  // namespace

// The timer expires every 1.5 to 3.5 s. The first expiry only turns orbitDir from 0 to 1 and takes
// one draw; later ones take a second draw for the side. Changing the number of draws shifts every
// later random choice in the world.
void advancePlay(Ship& s, World& w, double dt) {
  s.playPhase += dt;
  s.playTimer -= dt;
  if (s.playTimer > 0) return;
  const double u = frand(w);
  s.playTimer = 1.5 + 2 * u;
  if (s.orbitDir == 0) {
    s.orbitDir = 1;
    return;
  }
  const double v = frand(w);
  s.orbitDir = v < 0.5 ? 1 : -1;
}

bool beingTailed(World& w, const Ship& s) {
  const Vec2 d = courseOf(s);
  for (const std::unique_ptr<Ship>& o : w.Ships) {
    if (o.get() == &s || !o->Alive || o->AllyOf(s)) continue;
    const Vec2 rel = o->Pos.Sub(s.Pos);
    const double distSq = rel.LenSq();
    // The lower bound also keeps the division by dist below away from zero.
    if (distSq < 1 || distSq > 360 * 360) continue;
    const double dist = rel.Len();
    const Vec2 toOther{rel.X / dist, rel.Y / dist};
    // Only ships more than about 114 degrees off the bot's course count as behind it. The test
    // after it wants their nose within 60 degrees of the bot.
    if (toOther.Dot(d) > -0.4) continue;
    const Vec2 toShip = toOther.Scale(-1);
    if (toShip.Dot(forwardOf(*o)) >= 0.5 && !w.inSafeZone(o->Pos)) return true;
  }
  return false;
}

bool shouldLayMine(World& w, const Ship& s, const botContext& c) {
  const ShipStats& st = s.Stats;
  if (st.MaxMines == 0 || s.mineIntentTimer > 0 || c.target == nullptr) return false;
  double cost = st.MineEnergy;
  if (cost <= 0) cost = (st.BombFireEnergy > 0 ? st.BombFireEnergy : 300) + 50 * static_cast<double>(clampLevel(s.BombLevel) - 1);
  // Keeps a reserve on top of the mine's cost. With a cost of 150, a MaxEnergy of 1000 and a
  // mineOffense of 0, the bot needs 150 + 200 = 350 energy.
  if (s.Energy < cost + (0.2 - 0.1 * c.profile.mineOffense) * st.MaxEnergy) return false;
  if (s.Vel.Len() < 0.45 * st.MaxSpeed) return false;
  return beingTailed(w, s);
}

// c.target must not be null, as it is dereferenced at once; botControl checks it before calling.
Input combatMove(World& w, Ship& s, const botContext& c, double dt) {
  const sim::Persona& p = c.persona;
  const botProfile& q = c.profile;
  const Ship& t = *c.target;

  const double tol = 0.11 * clampF(1.25 - 0.55 * p.Discipline, 0.5, 1.5);
  const double rangeFactor = clampF(1 - 0.3 * p.Aggression + 0.35 * p.Caution, 0.6, 1.6);
  const double kite = clampF(0.4 * (1 + 0.8 * p.Caution - 0.5 * p.Aggression - 0.4 * p.Risk), 0.1, 0.85);
  // With all persona traits and mobility at 0, kite is 0.4 and kiteAt is 0.65 * 0.4 = 0.26. A
  // target above 0.7 energy then lifts it to 0.5, so a cautious bot backs off earlier from a
  // strong enemy.
  double kiteAt = clampF(clampF(0.65 + 0.4 * q.mobility, 0.65, 1.05) * kite, 0.1, 0.85);
  if (c.targetEnergy > 0.7 && p.Aggression < 0.6) kiteAt = std::max(kiteAt, 0.5);

  bool burnerAllowed = false;
  if (q.mobility > 0.15) {
    const double reserve =
        clampF(0.45 - 0.3 * p.Risk - 0.15 * q.mobility - (q.cheapAfterburner ? 0.12 : 0), 0.12, 0.5);
    burnerAllowed = c.selfEnergy > reserve;
  }

  // Runs ahead of the branches so that the phase and timers keep going while the bot kites or
  // chases.
  advancePlay(s, w, dt);
  const double play = c.selfEnergy >= 0.55 ? p.Playful : 0;
  // The sine sways the preferred distance by up to 18% at full play; below 0.55 energy play is 0
  // and the distance stays steady.
  const double prefer = rangeFactor * q.engageDist * (1 + 0.18 * play * std::sin(1.3 * s.playPhase));

  const bool scanner = s.Loadout.EnergyScanner;
  const double finishAt = scanner ? 0.42 : 0.3;
  const double finishRange = scanner ? 1.25 * q.fireRange : q.fireRange;
  const bool finishing =
      c.targetEnergy < finishAt && std::abs(c.aimError) < tol && c.lineOfSight && c.dist < finishRange;

  // The 0.2 gap stops the bot from flickering between modes: with kiteAt at 0.26 it starts below
  // 0.26 and stops above 0.46. A target ready to be finished ends kiting at once.
  if (s.kiting) {
    if (finishing || c.selfEnergy > kiteAt + 0.2) s.kiting = false;
  } else if (c.selfEnergy < kiteAt && !finishing) {
    s.kiting = true;
  }

  if (s.kiting) {
    s.Behavior = "kite";
    Vec2 away = s.Pos.Sub(t.Pos);
    const double len = away.Len();
    if (len > 1) away = {away.X / len, away.Y / len};
    // navigateTo sets only movement keys, so a kiting bot neither shoots nor bombs.
    return navigateTo(w, s, false, s.Pos.Add(away.Scale(500 + 500 * q.mobility)), dt);
  }

  if (c.lineOfSight && c.dist < 1.1 * q.fireRange) {
    Input in;
    const double orbit = s.orbitDir * 0.3 * play;
    steerInput(in, c.aimError + orbit);
    bool balked = false;
    // Between 0.65 and 1.2 of the preferred distance neither key is set here: at 300 px the bot
    // closes in beyond 360 and backs off under 195.
    if (c.dist > 1.2 * prefer) {
      balked = obstacleAhead(w, s).found;
      in.Thrust = !balked;
    } else if (c.dist < 0.65 * prefer) {
      balked = !probeFree(w, s, -1);
      in.Reverse = !balked;
    }
    // A strafe that keeps running into a wall gives way to the path-following chase.
    if (!(balked && s.stuckTimer > 0.8)) {
      if (orbit != 0 && !in.Thrust && !in.Reverse) in.Thrust = probeFree(w, s, 1);
      // Playful bots shoot more loosely at weak targets: at full play a tolerance of 0.1375 widens
      // to about 0.179 radians.
      const double fireTol = play > 0 && c.targetEnergy < 0.55 ? tol * (1 + 0.3 * play) : tol;
      in.Fire = std::abs(c.aimError) < fireTol && c.canShoot && c.dist < q.fireRange;
      if (q.bombRange > 0) {
        // Bombs lead with their own launch speed and without the aiming error.
        const double e = normalizeAngle(aimLeadSpeed(s, t, bombMuzzleSpeed(s)) - s.Angle);
        in.Bomb = std::abs(e) < q.bombAimTol && c.dist < q.bombRange && bombSelfSafe(s, t, c.dist);
      }
      return in;
    }
  }

  // Reached when the target is hidden, too far away, or the strafe is stuck. At mobility 0.4 the
  // burner starts beyond 500 px.
  const bool burn = c.dist > 600 - 250 * q.mobility && burnerAllowed;
  Input in = navigateTo(w, s, burn, t.Pos, dt);
  in.Fire = std::abs(c.aimError) < tol && c.canShoot && c.dist < q.fireRange;
  return in;
}

}  // namespace sim
