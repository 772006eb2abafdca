// The pilot-state view the server sends each client: its economy and every ship's loadout.
// Field names are the keys on the wire.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "loadout/views.h"

namespace loadout {

// One pilot-log line; also stored in saves and host accounts.
struct LogEntry {
  std::string When;  // local time of day, hh:mm:ss
  int64_t Unix = 0;
  int64_t Session = 0;  // the program run that made the entry
  std::string Victim;   // victim (kill), killer (death) or game mode (prize)
  int64_t Money = 0;
  int64_t Exp = 0;
  bool Death = false;
  bool Prize = false;
  int64_t Credits = 0;  // after the event

  bool operator==(const LogEntry&) const = default;
};

struct ShipState {
  uint64_t ID = 0;
  BaseDef Base;
  ItemSet Items;
  // Bots only; zero for everyone else.
  double Tier = 0;
  double TierTarget = 0;
  double Heat = 0;
  bool Manual = false;

  bool operator==(const ShipState&) const = default;
};

struct State {
  int64_t Money = 0;
  std::vector<std::string> OwnedHulls;
  std::vector<LogEntry> PilotLog;  // newest first
  std::vector<ShipState> Ships;    // in ship-list order

  bool operator==(const State&) const = default;
};

}  // namespace loadout
