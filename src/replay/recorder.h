// Recording a single-player session: created once the local client has joined, fed one input per
// fixed step the play screen advances, written to a ".replay" file after the window has closed.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "base/result.h"
#include "replay/recording.h"
#include "server/arena.h"
#include "server/config.h"
#include "sim/ship.h"

namespace replay {

struct Recorder {
  Recording rec;

  // Appends one step's input, called just before the play screen pumps the arena by that step.
  // Unwatched, it keeps the input as given (the input sent in that update, all flags off when
  // none was sent). Watching an arena, it keeps what the arena's player ship steps with: the
  // input the arena takes in during that tick, else the control it already holds.
  void Record(const sim::Input& in);
  int64_t Len() const { return static_cast<int64_t>(rec.Inputs.size()); }
  // Taps the arena's player session (Arena::tap), so inputs are kept as the arena took them and
  // the commands it applied are kept with their step. The taps point at this recorder: it must
  // stay where it is and outlive the arena's ticks.
  void Watch(server::Arena& a);
  // Creates or truncates the file (mode 0666 before the umask) and writes the recording.
  base::Status Save(const std::string& path) const;

 private:
  void took(const sim::Input& in);
  void applied(const protocol::Command& c);
  void tickDone();

  bool watching = false;
  sim::Input held;      // the control the arena holds for the player
  bool stepping = false;  // Record ran and its tick has not ended
  int64_t idleTicks = 0;  // ticks that stepped nothing since the last recorded input
};

// Captures the settings and, when given, the player ship as it stands now (so a hull and items
// from the pilot save are kept). With LoadSave on, the pilot save the arena has just loaded is
// read again and kept beside them.
Recorder NewRecorder(const sim::Ship* player, const server::Config& cfg);

// The player ship fields a recording keeps.
ShipInit shipInit(const sim::Ship& s);

// The bytes of a replay file, and a recording from them ("replay: ..." on anything broken).
base::Result<std::vector<uint8_t>> Encode(const Recording& r);
base::Result<Recording> Decode(std::span<const uint8_t> bytes);
base::Result<Recording> Load(const std::string& path);

}  // namespace replay
