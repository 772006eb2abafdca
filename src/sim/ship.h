// One ship, human or bot. The world owns every ship; projectiles and other records refer to it
// without owning it, and code outside the world refers to ships by ID.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sim/geom.h"
#include "sim/persona.h"
#include "sim/records.h"

namespace sim {

struct Ship {
  uint64_t ID = 0;
  std::string Name;   // hull display name
  std::string Pilot;  // unique within an arena; named in kill events
  Vec2 Pos{};
  Vec2 Vel{};
  double Angle = 0;  // never wrapped into a range
  ShipStats Stats;
  double Energy = 0;  // health and ammunition at once
  bool Alive = false;
  bool Benched = false;
  bool Warped = false;
  double RespawnTimer = 0;
  int64_t Score = 0;
  int64_t Bounty = 0;
  int64_t Exp = 0;
  int64_t GunLevel = 0;
  int64_t BombLevel = 0;
  int64_t BombProx = 0;
  int64_t BulletDamageLevel = 0;
  int64_t BulletDamageUpgrade = 0;
  int64_t BombDamageLevel = 0;
  int64_t ShrapPercent = 0;
  int64_t BombExplodePixels = 0;
  std::string HullType;
  bool IsBot = false;
  int64_t Freq = 0;
  sim::Persona Persona;
  sim::Loadout Loadout;
  Input Control;
  std::string Behavior;
  uint64_t BehaviorTarget = 0;

  // Think clock of the bot controller.
  double aiAccum = 0;
  bool aiSeeded = false;
  // Weapon cooldowns; they run only while the ship is alive and survive respawns.
  double fireTimer = 0;
  double bombTimer = 0;
  double mineTimer = 0;
  double mineIntentTimer = 0;
  bool fireParity = false;
  double warpCooldown = 0;
  // Bot state, written only by the bot controller.
  double aimBias = 0;
  double aimTimer = 0;
  double stuckTimer = 0;
  Vec2 stuckAnchor;
  double breakTimer = 0;
  Vec2 breakGoal;
  Vec2 patrol;
  double patrolTimer = 0;
  double playPhase = 0;
  double playTimer = 0;
  double orbitDir = 0;
  bool kiting = false;
  std::vector<Vec2> navPath;
  Vec2 navGoal;
  double navTimer = 0;
  int64_t navIdx = 0;

  // Scratch of the projectile passes, derived from Pos at their start: the ship is in a safe
  // zone. Not state: nothing reads it outside those passes.
  bool safeNow = false;

  // Allies share a non-negative Freq.
  bool AllyOf(const Ship& o) const { return Freq >= 0 && Freq == o.Freq; }
};

// One projectile in flight: gun bullet, bomb, mine or shrapnel fragment.
struct Bullet {
  uint64_t ID = 0;
  Vec2 Pos{};
  Vec2 Vel{};
  double Life = 0;
  double Damage = 0;     // never set or read; kept for the record's layout
  double HitRadius = 0;  // added to the target's radius for contact
  int64_t Level = 0;
  bool IsBomb = false;
  bool IsMine = false;
  bool IsShrapnel = false;
  bool Shrapnel = false;  // bursts into shrapnel when it detonates
  int64_t Prox = 0;
  int64_t Bounces = 0;  // negative = unlimited
  double ExplodeRadius = 0;
  Ship* Owner = nullptr;  // not owned: RemoveShip drops a ship's projectiles with it
  double DmgFrac = 0;

  // Share of a direct hit's damage; a value not above 0 counts as a full share.
  double dmgFrac() const { return DmgFrac > 0 ? DmgFrac : 1; }
};

}  // namespace sim
