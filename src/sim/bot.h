// The pieces of one bot think: the profile read off the bot's own statistics, the context of the
// fight it is in, and the movement behaviours. botControl (bot_control.h) strings them together.
// Every random choice comes from the world's generator through frand, one draw per statement.
#pragma once

#include "sim/geom.h"
#include "sim/persona.h"
#include "sim/records.h"
#include "sim/ship.h"

namespace sim {

struct World;

// What a bot makes of its own statistics; rebuilt at every think.
struct botProfile {
  double gunRange = 0;
  double engageDist = 0;  // preferred combat distance
  double fireRange = 0;
  double bombRange = 0;   // 0 = never bombs
  double bombAimTol = 0;  // radians; 0 = never bombs
  double speedFactor = 0;
  bool bouncing = false;
  double bombCadence = 0;
  double dakka = 0;  // rate-of-fire score
  double mineOffense = 0;
  bool cheapAfterburner = false;
  double speedBoost = 0;
  double thrustBoost = 0;
  double mobility = 0;
};

// The fight as the bot sees it at one think. Without a target all target fields are zero.
struct botContext {
  Ship* target = nullptr;
  double dist = 0;
  double selfEnergy = 0;
  double targetEnergy = 0;
  bool lineOfSight = false;
  bool canShoot = false;
  sim::Persona persona;
  botProfile profile;
  double aimAngle = 0;
  double aimError = 0;  // wrapped into (-pi, pi]
};

// A behaviour's answer: ok false means it does not apply and the next one is tried.
struct behaviourInput {
  Input in;
  bool ok = false;
};

// The ship's persona, or the default one when its name is empty.
const sim::Persona& persona(const Ship& s);

double bombCadenceOf(const ShipStats& st);
double dakkaOf(const ShipStats& st);
double mineOffenseOf(const ShipStats& st);
botProfile profileOf(const Ship& s);
botContext botContextFor(World& w, Ship& s, double dt);

void advancePlay(Ship& s, World& w, double dt);
behaviourInput movementSafety(World& w, Ship& s, bool engaged, double dt);
behaviourInput avoidSafeZone(World& w, Ship& s);
bool shouldLayMine(World& w, const Ship& s, const botContext& c);
bool beingTailed(World& w, const Ship& s);
// Combat with kiting, strafing and chasing; writes the behaviour label too.
Input combatMove(World& w, Ship& s, const botContext& c, double dt);

// Steers along a planned path toward goal; plans at most navBudget times per step.
Input navigateTo(World& w, Ship& s, bool useAfterburner, Vec2 goal, double dt);
Vec2 engageGoal(World& w, const Ship& s);
Input patrolMove(World& w, Ship& s, double dt);
Vec2 patrolPoint(World& w, Ship& s);
// The nearest live enemy outside the safe zones; ties go to the earlier ship in the list.
Ship* nearestFightableEnemy(World& w, const Ship& s);

}  // namespace sim
