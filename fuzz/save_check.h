// What the pilot-save fuzz target checks for any input, shared with the test that replays the
// saved seeds: decoding never crashes, and a save that decodes keeps its log within the bound.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "loadout/save.h"

namespace fuzzcheck {

// Empty when all is well, else what went wrong.
inline std::string CheckSave(std::span<const uint8_t> data) {
  auto s = loadout::DecodeSave(std::string_view(reinterpret_cast<const char*>(data.data()), data.size()));
  if (s.ok() && s->PilotLog.size() > loadout::kMaxLogEntries) return "a pilot log beyond the bound";
  return "";
}

}  // namespace fuzzcheck
