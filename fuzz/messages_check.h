// What the message fuzz target checks for any input, shared with the test that replays the saved
// seeds. Every input goes to both decoders: the arena's of client messages and the client's of
// server messages. Decoding never crashes, and a join's map indexes as a client indexes it.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "protocol/envelope.h"
#include "protocol/messages.h"

namespace fuzzcheck {

// Empty when all is well, else what went wrong.
inline std::string CheckMessages(std::span<const uint8_t> data) {
  (void)protocol::DecodeClient(data);
  auto s = protocol::DecodeServer(data);
  if (s.ok() && s->JoinAck) s->JoinAck->Map.Init();
  return "";
}

}  // namespace fuzzcheck
