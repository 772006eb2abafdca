// The snapshot world: a flat wire copy of the moving state, projected from the simulation world
// whenever a snapshot is due. It shares no storage with the simulation world.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "sim/world.h"

namespace snapshot {

// One ship as clients see it. Server-only state (damage taken, persona traits, bot steering)
// stays behind.
struct Ship {
  uint64_t ID = 0;
  std::string Name{};
  std::string Pilot{};
  std::string HullType{};
  std::string PersonaName{};
  sim::Vec2 Pos{};
  sim::Vec2 Vel{};
  double Angle = 0;
  sim::ShipStats Stats{};
  sim::Input Control{};
  sim::Loadout Loadout{};
  double Energy = 0;
  bool Alive = false;
  bool Benched = false;
  bool IsBot = false;
  bool Warped = false;
  double RespawnTimer = 0;
  int64_t Score = 0;
  int64_t Bounty = 0;
  int64_t Exp = 0;
  int64_t GunLevel = 0;
  int64_t BombLevel = 0;
  int64_t BombProx = 0;
  int64_t Freq = 0;
};

// Every bullet, bomb, mine and shrapnel piece; OwnerID 0 when nobody owns it.
struct Bullet {
  uint64_t ID = 0;
  uint64_t OwnerID = 0;
  sim::Vec2 Pos{};
  sim::Vec2 Vel{};
  int64_t Level = 0;
  int64_t Bounces = 0;
  bool IsBomb = false;
  bool IsMine = false;
  bool IsShrapnel = false;
};

// One team's score in the running mode.
struct FreqStanding {
  int64_t Freq = 0;
  int64_t Value = 0;
};

// What the game mode reports; ResetIn is filled by the arena while a finished mode waits.
struct ModeState {
  std::string Name{};
  std::string Status{};
  sim::Rect Hill{};
  bool Over = false;
  double ResetIn = 0;
  std::string Winner{};
  int64_t Target = 0;
  int64_t Prize = 0;
  std::vector<FreqStanding> Standings{};  // ascending freq
  std::map<uint64_t, int64_t> ShipLives{};  // elimination only
};

struct World {
  uint64_t Tick = 0;    // snapshots projected by this arena, first 1
  uint32_t AckSeq = 0;  // set per receiving session before sending
  ModeState Mode;
  std::vector<Ship> Ships{};
  std::vector<Bullet> Bullets{};
  std::vector<sim::Event> Events{};

  // Rebuilds the id -> position index; call whenever Ships is replaced.
  void Reindex();
  // Nullptr for id 0 or an id not in the index.
  const Ship* ShipByID(uint64_t id) const;
  Ship* ShipByID(uint64_t id);

 private:
  // A lookup table only: never iterated, so its order cannot leak into any state.
  std::unordered_map<uint64_t, size_t> index_;
};

}  // namespace snapshot
