// A LAN host's memory of its remote pilots: token -> account record, in "host-accounts.json".
// Tokens are secrets: they are bounded, plain, made from the crypto random source, never
// logged, and the file is readable by its owner only.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "loadout/save.h"

namespace server {

inline constexpr size_t kMaxAccounts = 10000;
inline constexpr size_t kAccountsKept = 9000;  // what an overfull store shrinks to
inline constexpr int64_t kFlushEveryNanos = 2'000'000'000;
inline constexpr size_t kMaxTokenBytes = 64;

// A token a client may present: 1 to 64 letters, digits, '-' or '_'.
bool validToken(std::string_view token);
// 32 lowercase hex digits from getrandom(2); empty when the source fails.
std::string mintToken();

struct accountStore {
  std::string path;
  std::map<std::string, loadout::PilotSave> accounts;
  std::map<std::string, uint64_t> seen;  // token -> stamp of its last use; higher is more recent
  uint64_t stamp = 0;
  bool dirty = false;
  std::optional<int64_t> lastFlush;  // monotonic nanoseconds
  // A file that could not be read was kept but not set aside: never write over it.
  bool held = false;
  std::function<int64_t()> clock;  // monotonic nanoseconds; tests replace it

  // The record of the token, when there is one; marks it seen.
  const loadout::PilotSave* get(std::string_view token);
  // Ignored for an empty or invalid token.
  void put(std::string_view token, loadout::PilotSave rec);
  // Writes the file when changed, at most once every 2 s unless forced. A failed write keeps the
  // changes marked for the next try.
  void flush(bool force);
  // Empties the store; the caller deletes the file.
  void clear();
  void evict();
  void touch(const std::string& token) { seen[token] = ++stamp; }
};

// The store of the file at path (its folder made when missing). A file that does not decode is
// renamed aside (path + ".bad", ".bad.2", ...) so the next flush cannot overwrite it.
accountStore newAccountStore(const std::string& path);

}  // namespace server
