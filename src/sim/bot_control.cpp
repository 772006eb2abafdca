/*
 * Runs one bot think as a ladder of early returns, from leaving a base and dodging down to
 * fighting, holding the hill or patrolling. The stuck timer is updated before the behaviours that
 * read it, movementSafety and combatMove. The fight context is built once, after the dodge check,
 * and shared by the steps below it. Mine laying is the exception to the ladder: it is added on top
 * of whichever of the last three movements was chosen.
 */
#include "sim/bot_control.h"

#include "sim/bot.h"
#include "sim/bot_math.h"
#include "sim/sense.h"
#include "sim/world.h"

namespace sim {

// One think: the first behaviour in priority order that applies writes the whole Control.
void botControl(World& w, Ship& s, double dt) {
  if (s.mineIntentTimer > 0) s.mineIntentTimer -= dt;
  s.Behavior = "";
  s.BehaviorTarget = 0;

  // Inside a base nothing fires anyway: just get out toward the fight.
  if (w.inSafeZone(s.Pos)) {
    s.Behavior = "leave-base";
    s.Control = navigateTo(w, s, false, engageGoal(w, s), dt);
    return;
  }

  // Being stuck means staying within 60 px of the anchor, so a bot circling on the spot counts as
  // well.
  if (s.Pos.Sub(s.stuckAnchor).Len() > 60) {
    s.stuckAnchor = s.Pos;
    s.stuckTimer = 0;
  } else {
    s.stuckTimer += dt;
  }

  if (const Bullet* b = mostThreateningBullet(w, s)) {
    s.Behavior = "dodge";
    s.Control = dodge(w, s, *b);
    return;
  }

  const botContext c = botContextFor(w, s, dt);
  const bool engaged = c.target != nullptr && c.lineOfSight && c.dist < c.profile.fireRange;

  if (behaviourInput u = movementSafety(w, s, engaged, dt); u.ok) {
    s.Behavior = "unstick";
    s.Control = u.in;
    return;
  }
  if (behaviourInput a = avoidSafeZone(w, s); a.ok) {
    s.Behavior = "avoid-base";
    s.Control = a.in;
    return;
  }
  const bool hill = w.Objective.W > 0;
  if (hill && !w.Objective.Contains(s.Pos)) {
    s.Behavior = "rush-hill";
    s.Control = navigateTo(w, s, true, w.Objective.Center(), dt);
    return;
  }

  const bool layMine = shouldLayMine(w, s, c);
  if (c.target != nullptr) {
    s.Behavior = "combat";
    s.BehaviorTarget = c.target->ID;
    s.Control = combatMove(w, s, c, dt);  // relabels "kite" while kiting
  } else if (hill) {
    s.Behavior = "hold-hill";
    s.Control = navigateTo(w, s, false, w.Objective.Center(), dt);
  } else {
    s.Behavior = "patrol";
    s.Control = patrolMove(w, s, dt);
  }

  if (layMine) {
    // Has to follow the movement branches, since each of them overwrites the whole Control.
    s.Control.LayMine = true;
    const double u = frand(w);
    // The pause before the next mine is 2.5 to 4 s at a mineOffense of 0, and half that at 1.
    s.mineIntentTimer = (1 - 0.5 * c.profile.mineOffense) * (2.5 + 1.5 * u);
  }
}

}  // namespace sim
