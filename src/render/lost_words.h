// What a guest is told when its game's link to the host ends.
#pragma once

#include <cerrno>
#include <cstring>
#include <string>

#include "transport/conn.h"

namespace render {

// A host that quits closes its guests' connections between two messages, or its system resets
// those whose last inputs it had not read yet; a link that is lost goes silent instead, or ends
// inside a message, and keeps its own words.
inline bool hostEndedTheGame(const std::string& why) {
  const std::string reset = std::strerror(ECONNRESET);
  return why == transport::kPeerClosedText || why == "read: " + reset || why == "write: " + reset;
}

// The words for a game whose link to addr ended for why (the client's reason).
inline std::string lostWords(const std::string& addr, const std::string& why) {
  if (hostEndedTheGame(why)) return "the host at " + addr + " ended the game";
  return "connection to " + addr + " lost: " + why;
}

}  // namespace render
