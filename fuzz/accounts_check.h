// What the host accounts file fuzz target checks for any input, shared with the test that
// replays the saved seeds: reading never crashes, and the records that were read, written the
// way the store's writer writes them, read back whole as the very same records (a restart loses
// nothing that the file gave).
#pragma once

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <string_view>

#include "server/account.h"
#include "server/account_writer.h"

namespace fuzzcheck {

// Empty when all is well, else what went wrong.
inline std::string CheckAccounts(std::span<const uint8_t> data) {
  const server::accountsFile f =
      server::readAccounts(std::string_view(reinterpret_cast<const char*>(data.data()), data.size()));
  std::map<std::string, loadout::PilotSave> read;
  for (const auto& [token, rec] : f.records) {
    if (!read.emplace(token, rec).second) return "a token read twice";
  }
  std::map<std::string, std::string> encoded;
  for (const auto& [token, rec] : read) encoded[token] = server::encodeAccountRecord(rec);
  const server::accountsFile back = server::readAccounts(server::encodeAccountsFile(encoded));
  if (!back.whole) return "the written file does not read back whole";
  if (back.records.size() != read.size()) return "the written file reads back another number of records";
  for (const auto& [token, rec] : back.records) {
    auto it = read.find(token);
    if (it == read.end()) return "the written file reads back a token that was not read";
    if (!(it->second == rec)) return "the written file reads back another record";
  }
  return "";
}

}  // namespace fuzzcheck
