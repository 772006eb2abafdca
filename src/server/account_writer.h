// The accounts file's writer: a thread of the account store that alone touches the file. The tick
// hands it the records that changed and moves on; what arrives while it writes is coalesced into
// the next write; every write is the whole file, atomic (.tmp, fsync, rename); a failed write is
// retried, and shutdown waits for the last one.
#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "loadout/save.h"
#include "loadout/writer_thread.h"

namespace server {

using logFn = std::function<void(std::string_view)>;

// What changed since the last hand-off: after an optional wipe (every record and the file go),
// records stored (a value) or dropped (none).
struct accountChanges {
  bool wipe = false;
  std::map<std::string, std::optional<loadout::PilotSave>> records;

  bool empty() const { return !wipe && records.empty(); }
  // Adds what came later on top.
  void merge(accountChanges&& later);
};

struct accountWriterOptions {
  logFn log;  // unset: the standard logger
  // Moves the unreadable file at path out of the way; unset: to the first free ".bad" name.
  std::function<bool(const std::string& path)> moveAside;
  std::chrono::milliseconds retryEvery{2000};
};

// A record as it stands in the file: one level in, so its lines carry two more spaces.
std::string encodeAccountRecord(const loadout::PilotSave& rec);
// The whole file from encoded records by token: one object, two-space indentation, keys in
// ascending byte order, no newline at the end (what the JSON library writes, without building one
// document of every pilot).
std::string encodeAccountsFile(const std::map<std::string, std::string>& records);

// Renames the file to the first free name of path + ".bad", ".bad.2", ...; false when it fails.
bool moveAccountsAside(const std::string& path);

class accountWriter {
 public:
  // initial is what the file holds; asidePending says the file at path could not be read and
  // must be moved out of the way before anything is written over it.
  accountWriter(std::string path, const std::map<std::string, loadout::PilotSave>& initial, bool asidePending,
                accountWriterOptions o);
  // Writes what is still pending, then stops.
  ~accountWriter();
  accountWriter(const accountWriter&) = delete;
  accountWriter& operator=(const accountWriter&) = delete;

  void submit(accountChanges c) { thread_->submit(std::move(c)); }
  // Waits until everything handed over so far has been written, or has failed once; the outcome
  // of the last attempt.
  base::Status settle() { return thread_->settle(); }

 private:
  base::Status apply(accountChanges c);
  base::Status write();

  const std::string path_;
  accountWriterOptions opt_;

  // The writer thread only.
  std::map<std::string, std::string> mirror_;  // token -> its record as written in the file
  bool asidePending_;

  std::unique_ptr<loadout::writerThread<accountChanges>> thread_;
};

}  // namespace server
