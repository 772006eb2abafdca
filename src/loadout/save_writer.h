// The local save's writer: a thread of its own that alone writes "save.json", so the arena's tick
// (in single player and for a LAN host the game's one thread) never waits on the disk. The tick
// hands it the state to save; the newest replaces one not yet written; every write is the whole
// file, atomic (.tmp, fsync, rename); a failed write is logged once and retried; the last state
// handed over is written before the writer goes.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "loadout/save.h"
#include "loadout/writer_thread.h"

namespace loadout {

// One hand-off: after an optional reset (the file goes, and the folder is marked so the legacy
// copy never comes back), the state to write, if any.
struct saveJob {
  bool reset = false;
  std::optional<SaveState> state;

  bool empty() const { return !reset && !state; }
  void merge(saveJob&& later);
};

struct saveWriterOptions {
  std::function<void(std::string_view)> log;        // unset: the standard logger
  std::function<base::Result<std::string>()> path;  // unset: savePath()
  // Writes the whole file; unset: base::WriteFileAtomic, mode 0644.
  std::function<base::Status(const std::string& path, std::string_view bytes)> write;
  std::chrono::milliseconds retryEvery{2000};
};

class saveWriter {
 public:
  explicit saveWriter(saveWriterOptions o);
  // Writes what is still pending, then stops.
  ~saveWriter();
  saveWriter(const saveWriter&) = delete;
  saveWriter& operator=(const saveWriter&) = delete;

  void submit(saveJob j) { thread_->submit(std::move(j)); }
  // Waits until everything handed over so far is written, or has failed once; that outcome.
  base::Status settle() { return thread_->settle(); }
  // The outcome of the last write that has finished (Ok before the first).
  base::Status last() { return thread_->last(); }
  std::optional<base::Status> settleUntil(std::chrono::steady_clock::time_point deadline) {
    return thread_->settleUntil(deadline);
  }

 private:
  base::Status apply(saveJob j);

  saveWriterOptions opt_;
  std::optional<SaveState> unwritten_;  // the writer thread only: the newest state not yet on disk
  std::unique_ptr<writerThread<saveJob>> thread_;
};

// Waits, until the deadline at the latest, for every save writer of the process to write what it
// was handed: for exits that run no destructors (a signal, std::exit).
void FlushSaves(std::chrono::steady_clock::time_point deadline);

}  // namespace loadout
