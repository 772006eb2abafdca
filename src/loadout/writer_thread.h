// A thread that alone writes one file, so the thread that changes what the file holds never waits
// on the disk. The owner hands it jobs and moves on; jobs that arrive while it writes are merged
// into the next one (Job::merge puts the later on top); a failed write is tried again, with an
// empty job, after a pause or at once when a new job comes; shutdown writes what is pending.
//
// Job: default-constructible, movable, with bool empty() const and void merge(Job&& later).
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

#include "base/result.h"

namespace loadout {

struct writerHooks {
  std::function<void(const base::Status&)> failed;  // once for each run of failed attempts
  std::function<void()> recovered;                  // at the first write that works after them
  std::chrono::milliseconds retryEvery{2000};
};

template <class Job>
class writerThread {
 public:
  // write runs on the thread alone, one job at a time.
  writerThread(std::function<base::Status(Job)> write, writerHooks h)
      : write_(std::move(write)), hooks_(std::move(h)), thread_([this] { run(); }) {}
  // Writes what is still pending, then stops.
  ~writerThread() {
    {
      std::lock_guard<std::mutex> lock(mu_);
      stop_ = true;
    }
    wake_.notify_all();
    thread_.join();
  }
  writerThread(const writerThread&) = delete;
  writerThread& operator=(const writerThread&) = delete;

  void submit(Job j) {
    if (j.empty()) return;
    {
      std::lock_guard<std::mutex> lock(mu_);
      pending_.merge(std::move(j));
      submitted_++;
    }
    wake_.notify_all();
  }

  // Waits until everything handed over so far has been written, or has failed once; the outcome
  // of the last attempt.
  base::Status settle() {
    std::unique_lock<std::mutex> lock(mu_);
    idle_.wait(lock, [this] { return settled(); });
    return last_;
  }
  // The same, waiting no longer than the deadline; none when it is still writing then.
  std::optional<base::Status> settleUntil(std::chrono::steady_clock::time_point deadline) {
    std::unique_lock<std::mutex> lock(mu_);
    if (!idle_.wait_until(lock, deadline, [this] { return settled(); })) return std::nullopt;
    return last_;
  }
  // The outcome of the last attempt that has finished (Ok before the first).
  base::Status last() {
    std::lock_guard<std::mutex> lock(mu_);
    return last_;
  }

 private:
  bool settled() const { return !busy_ && finished_ == submitted_; }

  void run() {
    std::unique_lock<std::mutex> lock(mu_);
    for (;;) {
      if (pending_.empty()) {
        if (stop_) return;  // a failure still standing at shutdown has been reported
        if (failing_) {
          // Retry after a pause, sooner when more comes.
          wake_.wait_for(lock, hooks_.retryEvery, [this] { return stop_ || !pending_.empty(); });
          if (stop_ && pending_.empty()) return;
        } else {
          wake_.wait(lock, [this] { return stop_ || !pending_.empty(); });
          continue;
        }
      }
      Job j = std::exchange(pending_, Job{});
      const uint64_t upto = submitted_;
      busy_ = true;
      lock.unlock();
      base::Status st = write_(std::move(j));
      note(st);
      lock.lock();
      busy_ = false;
      failing_ = !st.ok();
      last_ = std::move(st);
      finished_ = upto;
      idle_.notify_all();
    }
  }

  // The writer thread only.
  void note(const base::Status& st) {
    if (!st.ok()) {
      if (!complained_ && hooks_.failed) hooks_.failed(st);
      complained_ = true;
      return;
    }
    if (complained_ && hooks_.recovered) hooks_.recovered();
    complained_ = false;
  }

  const std::function<base::Status(Job)> write_;
  const writerHooks hooks_;
  bool complained_ = false;  // the writer thread only: a failure was reported and has not cleared

  std::mutex mu_;  // guards what follows up to the thread
  std::condition_variable wake_;
  std::condition_variable idle_;
  Job pending_;
  bool stop_ = false;
  bool busy_ = false;
  bool failing_ = false;  // the last attempt failed: a retry is due
  base::Status last_;
  uint64_t submitted_ = 0;  // hand-offs so far
  uint64_t finished_ = 0;   // hand-offs written or failed

  std::thread thread_;  // last: it starts once everything above is in place
};

}  // namespace loadout
