// The two forms a pilot's progress survives in: the local save file (the local player and the
// arena's bots) and the account record (one human, kept per token by a LAN host). Both store
// items by name, so a catalog whose ranking changes still restores the right items.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "loadout/state.h"

namespace loadout {

// Category -> item name. An empty name marks a slot the pilot emptied (older files leave such
// slots out, which reads back as the category's first item).
using NameSet = std::map<std::string, std::string>;

// A bot as saved.
struct botSave {
  std::string Pilot;
  std::string Hull;
  std::string Persona;
  int64_t Freq = 0;
  int64_t Exp = 0;
  NameSet Loadout;

  bool operator==(const botSave&) const = default;
};

// The record of "save.json".
struct SaveState {
  int64_t Version = 0;  // 1 when written; not read back
  int64_t Money = 0;
  int64_t PlayerExp = 0;
  std::string PlayerHull;
  std::vector<std::string> OwnedHulls;
  std::map<std::string, NameSet> PlayerLoadouts;  // by hull key
  std::vector<LogEntry> PilotLog;                 // newest first
  // Null or absent in the file keeps the arena's bots; an empty list removes them all.
  std::optional<std::vector<botSave>> Bots;

  bool operator==(const SaveState&) const = default;
};

// One human pilot without bots: the value a host stores per account token.
struct PilotSave {
  int64_t Money = 0;
  int64_t Exp = 0;
  std::string Hull;
  std::vector<std::string> OwnedHulls;
  std::map<std::string, NameSet> Loadouts;  // by hull key
  std::vector<LogEntry> PilotLog;           // newest first

  bool operator==(const PilotSave&) const = default;
};

// A pilot log never holds more entries than this, in memory or read from a file.
inline constexpr size_t kMaxLogEntries = 500;
// Larger save files are refused rather than read.
inline constexpr uint64_t kMaxSaveBytes = 64ull << 20;

// JSON with two-space indentation, record keys in table order, map keys sorted, no trailing
// newline.
std::string EncodeSave(const SaveState& st);
base::Result<SaveState> DecodeSave(std::string_view text);

// "save.json" in "vexal" of the user's configuration folder, creating the folder and copying a
// legacy save there first when there is none.
base::Result<std::string> savePath();
// Copies "dravenholt/save.json" (beside the folder of path) to path when path is missing, unless
// progress was reset there. Errors are ignored.
void migrateLegacySave(const std::string& path);
// Marks the save folder of path as reset, so a missing save is never refilled from the legacy
// copy again.
void markSaveReset(const std::string& path);

}  // namespace loadout
