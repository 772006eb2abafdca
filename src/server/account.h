// A LAN host's memory of its remote pilots: token -> account record, in "host-accounts.json".
// Tokens are secrets: they are bounded, never logged, and the file is readable by its owner only.
// The file belongs to the store's writer thread, so the tick never waits for the disk.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "loadout/save.h"
#include "protocol/messages.h"
#include "server/account_writer.h"

namespace server {

inline constexpr size_t kMaxAccounts = 10000;
inline constexpr size_t kAccountsKept = 9000;  // what an overfull store shrinks to
inline constexpr int64_t kFlushEveryNanos = 2'000'000'000;
inline constexpr size_t kMaxTokenBytes = protocol::kMaxTokenBytes;

// A token a client may present, used as it comes: 1 to 256 bytes of valid UTF-8.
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
  std::function<int64_t()> clock;    // monotonic nanoseconds; tests replace it
  std::set<std::string> changed;     // stored or dropped since the last hand-off to the writer
  std::unique_ptr<accountWriter> writer;

  // The record of the token, when there is one; marks it seen.
  const loadout::PilotSave* get(std::string_view token);
  // Ignored for an empty token.
  void put(std::string_view token, loadout::PilotSave rec);
  // Hands the changed records to the writer when there are any, at most once every 2 s unless
  // forced; the writer retries a failed write on its own.
  void flush(bool force);
  // Empties the store; the writer deletes the file.
  void clear();
  void evict();
  void touch(const std::string& token) { seen[token] = ++stamp; }
  // Waits for the writer to finish what it was handed (shutdown, tests); its last outcome.
  base::Status settle() { return writer->settle(); }
};

// What the bytes of an accounts file hold: every record that decodes, in the file's order, and
// whether all of it did (a JSON object whose every member is an account record).
struct accountsFile {
  std::vector<std::pair<std::string, loadout::PilotSave>> records;
  bool whole = false;
};
accountsFile readAccounts(std::string_view bytes);

// The store of the file at path (its folder made when missing). A readable file keeps every
// record that decodes; a file that cannot be read back whole is moved aside (path + ".bad",
// ".bad.2", ...) so that no write can lose it, and when even that fails the writer says so and
// tries again before each write.
accountStore newAccountStore(const std::string& path, accountWriterOptions o = {});

}  // namespace server
