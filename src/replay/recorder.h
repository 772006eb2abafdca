// Recording a single-player session: created once the local client has joined, fed one input per
// fixed step the play screen advances, written to a ".replay" file after the window has closed.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "base/result.h"
#include "replay/recording.h"
#include "server/config.h"
#include "sim/ship.h"

namespace replay {

struct Recorder {
  Recording rec;

  // Appends one step's input: the input sent in that update, all flags off when none was sent.
  void Record(const sim::Input& in) { rec.Inputs.push_back(in); }
  int64_t Len() const { return static_cast<int64_t>(rec.Inputs.size()); }
  // Creates or truncates the file (mode 0666 before the umask) and writes the recording.
  base::Status Save(const std::string& path) const;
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
