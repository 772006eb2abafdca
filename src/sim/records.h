// Records that travel inside messages, snapshots and recordings: their field names, order and
// types are part of the wire format, so keep them exactly as they are.
#pragma once

#include <cstdint>

#include "sim/geom.h"

namespace sim {

// One ship's control flags for a step.
struct Input {
  bool Thrust = false;
  bool Reverse = false;
  bool Left = false;
  bool Right = false;
  bool Fire = false;
  bool Bomb = false;
  bool LayMine = false;
  bool Afterburner = false;

  bool operator==(const Input&) const = default;
};

// A hull's tunables after item modifiers. A field that is zero or negative (false for a flag)
// means the simulation's built-in fallback applies.
struct ShipStats {
  double MaxThrust = 0;
  double MaxSpeed = 0;
  double RotationSpeed = 0;
  double Radius = 0;
  double MaxEnergy = 0;
  double Recharge = 0;  // tenths of energy per second
  double BulletFireEnergy = 0;
  double BulletSpeed = 0;
  double BulletLife = 0;
  double FireCooldown = 0;
  double MultifireFireEnergy = 0;
  double MultifireCooldown = 0;
  double BombFireEnergy = 0;
  double ShrapnelMul = 0;
  int64_t ShrapnelRate = 0;
  int64_t ShrapnelLevel = 0;
  double BombSpeedFactor = 0;
  double BombCooldown = 0;
  int64_t MaxMines = 0;
  double MineEnergy = 0;
  double MineDelay = 0;
  int64_t BulletBounces = 0;
  int64_t BombBounces = 0;
  bool SingleFire = false;
  double MuzzleForward = 0;
  double GunSep = 0;
  bool MultifirePair = false;
  double MultifireDrift = 0;
  double MultifireSpread = 0;
  bool Multifire = false;
  bool BombShrapnel = false;
  double AfterburnerEnergy = 0;  // tenths of energy per second; 0 = free
  double AfterburnerSpeed = 0;
  double AfterburnerThrust = 0;
  int64_t MapZoom = 0;

  bool operator==(const ShipStats&) const = default;
};

// Gear flags the simulation's records carry.
struct Loadout {
  bool EnergyScanner = false;

  bool operator==(const Loadout&) const = default;
};

// The kill economy, copied from the game rules' economy table.
struct Rewards {
  double ExpMax = 0;
  double ExpFloor = 0;
  double MoneyBase = 0;
  double MoneyMax = 0;

  // Experience and credits for a kill; see the projectile code for the formula.
  struct Pay {
    int64_t Exp = 0;
    int64_t Money = 0;
  };
  Pay killReward(int64_t killerExp, int64_t victimExp) const;
};

struct Wormhole {
  Vec2 Pos;
  double Radius = 0;
  Vec2 Dest;  // (0, 0): the ship leaves at a spawn point

  bool operator==(const Wormhole&) const = default;
};

}  // namespace sim
