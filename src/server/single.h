// The in-process single-player start-up: an arena from the command-line settings, an in-process
// pipe, and the local client joined over it. Tests use it as their fixture; the shell wraps it
// with its client.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "base/result.h"
#include "protocol/messages.h"
#include "server/arena.h"
#include "transport/conn.h"

namespace server {

// The single-player settings of the command line.
struct singleConfig {
  std::string shipsPath;
  std::string mapPath;
  int64_t seed = 0;
  std::string playerShip;
  std::array<std::string, 3> botShips;
  int64_t extraBots = 0;
  std::string mode;
  std::string name = "You";
};

// The arena configuration of single player: the settings, the caller's save flag and the test
// grant; every other field zero.
Config SingleArenaConfig(const singleConfig& s, bool loadSave);

struct Single {
  std::unique_ptr<Arena> arena;
  std::unique_ptr<transport::Conn> client;  // the pipe's client end, joined
  protocol::JoinAck ack;                     // what the join answered
};

// Builds the arena (its error returned as is), attaches the pipe's server end, sends the join,
// runs one tick with dt 0 and reads the answer: "client failed to join the embedded server" when
// no join acknowledgement came back.
base::Result<Single> startSingle(const singleConfig& s, bool loadSave);

}  // namespace server
