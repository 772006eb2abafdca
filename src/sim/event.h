// What a step produced, queued on the world until the host drains it.
#pragma once

#include <cstdint>
#include <string>

#include "sim/geom.h"

namespace sim {

enum EventType : int64_t {
  EventFire = 0,
  EventBump = 1,
  EventHit = 2,
  EventExplode = 3,
  EventBombBlast = 4,
  EventKill = 5,
  EventWarp = 6,
  EventMineLaid = 7,
  EventSpawn = 8,
};

struct Event {
  EventType Type = EventFire;
  Vec2 Pos{};
  Vec2 Vel{};
  bool IsBomb = false;
  int64_t Level = 0;
  double Radius = 0;
  std::string Killer{};
  std::string Victim{};
  int64_t ExpGained = 0;
  int64_t MoneyReward = 0;
  bool LowHealth = false;
  Vec2 BombDir{};

  bool operator==(const Event&) const = default;
};

}  // namespace sim
