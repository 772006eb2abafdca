// The arena's configuration record, filled by the start paths and by replay playback. Zero or
// empty fields take the defaults noted beside them.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "maps/map.h"

namespace server {

struct Config {
  std::string ShipsPath;  // hull tunables; "" = "data/ships.toml"
  std::string GamePath;   // game rules; "" = "data/game.toml"
  std::string MapPath;    // "" = the default-map chain
  std::shared_ptr<const maps::Map> PrebuiltMap;  // used instead of loading MapPath
  int64_t Seed = 0;          // the world's generator; bot set-up uses Seed + 42
  std::string PlayerShip;    // hull key of the local player ship
  std::array<std::string, 3> BotShips;  // hull keys of the three named bots
  int64_t ExtraBots = 0;
  bool LoadSave = false;        // read and keep writing the local pilot save
  bool AllowTestGrant = false;  // admit the test-grant command
  std::string AdminKey;         // "" = admin login disabled
  std::string AccountsPath;     // "" = no host account store
  int64_t SnapshotHz = 0;       // 0 = a snapshot on every tick
  std::string Mode;             // "" = free-for-all
  int64_t ModeTarget = 0;       // 0 = the mode's default
  int64_t ModePrize = 0;        // 0 = the rules' mode prize
  int64_t MaxPlayers = 0;       // 0 = no limit
  double IdleTimeout = 0;       // seconds; 0 = never close idle TCP sessions
};

}  // namespace server
