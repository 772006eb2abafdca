#include "loadout/save_writer.h"

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <vector>

#include "base/files.h"
#include "base/format.h"
#include "base/log.h"

namespace loadout {
namespace {

// The writers alive now. The process's one table of them, so that an exit which runs no
// destructors can still flush them; each writer enters at construction and leaves at destruction.
struct liveWriters {
  std::mutex mu;
  std::vector<saveWriter*> all;
};

liveWriters& live() {
  static liveWriters& l = *new liveWriters;  // never destroyed: a signal's exit may still read it
  return l;
}

}  // namespace

void saveJob::merge(saveJob&& later) {
  if (later.reset) {
    reset = true;
    state.reset();
  }
  if (later.state) state = std::move(later.state);
}

saveWriter::saveWriter(saveWriterOptions o) : opt_(std::move(o)) {
  if (!opt_.log) opt_.log = base::LogLine;
  if (!opt_.path) opt_.path = savePath;
  if (!opt_.write) {
    opt_.write = [](const std::string& path, std::string_view bytes) { return base::WriteFileAtomic(path, bytes, 0644); };
  }
  writerHooks h;
  h.retryEvery = opt_.retryEvery;
  h.failed = [this](const base::Status& st) {
    opt_.log(base::Sprintf("save: %s; the pilot stays in memory and the write is retried", st.error().Text()));
  };
  h.recovered = [this] { opt_.log("save: written again"); };
  thread_ = std::make_unique<writerThread<saveJob>>([this](saveJob j) { return apply(std::move(j)); }, std::move(h));
  liveWriters& l = live();
  std::lock_guard<std::mutex> lock(l.mu);
  l.all.push_back(this);
}

saveWriter::~saveWriter() {
  {
    liveWriters& l = live();
    std::lock_guard<std::mutex> lock(l.mu);
    l.all.erase(std::find(l.all.begin(), l.all.end(), this));
  }
  thread_.reset();  // writes what is pending
}

base::Status saveWriter::apply(saveJob j) {
  if (j.reset) unwritten_.reset();
  if (j.state) unwritten_ = std::move(j.state);
  // A failed attempt comes back with an empty job: the state it could not write is still here.
  if (!j.reset && !unwritten_) return base::Ok();
  base::Result<std::string> path = opt_.path();
  if (!path) return path.error();
  if (j.reset) {
    (void)std::remove(path->c_str());
    // Without the marker the legacy pilot would be copied back at the next start.
    markSaveReset(*path);
  }
  if (!unwritten_) return base::Ok();
  if (base::Status st = opt_.write(*path, EncodeSave(*unwritten_)); !st) return st;
  unwritten_.reset();
  return base::Ok();
}

void FlushSaves(std::chrono::steady_clock::time_point deadline) {
  liveWriters& l = live();
  // Held throughout: a writer that goes meanwhile waits here before it is destroyed.
  std::lock_guard<std::mutex> lock(l.mu);
  for (saveWriter* w : l.all) (void)w->settleUntil(deadline);
}

}  // namespace loadout
