// Ends dropped connections away from the tick: closing a TCP connection takes system calls and
// the poller's lock, its destructor joins its writer thread, and a rain of connections would
// spend the tick on them.
#pragma once

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "transport/conn.h"

namespace server {

// Connections destroyed, after which the closer gives freed memory back once none more has come
// for kTrimCalm: giving it back stops every thread of the process for a moment (the allocator's
// lock, the flush of every core's page tables), which a rain of connections must not repeat.
inline constexpr size_t kTrimAfter = 16;
inline constexpr std::chrono::milliseconds kTrimCalm{1000};

class connCloser {
 public:
  connCloser() = default;
  connCloser(const connCloser&) = delete;
  connCloser& operator=(const connCloser&) = delete;
  // Destroys what is still waiting, then ends the thread.
  ~connCloser();

  // Closes and destroys c on the closer's thread, started on first use; any task may call it.
  void drop(std::unique_ptr<transport::Conn> c);
  // Drops all of cs at once (a tick's worth): one hand-over, one wake of the closer.
  void drop(std::vector<std::unique_ptr<transport::Conn>> cs);
  // Waits until everything dropped so far has been closed and destroyed.
  void settle();

 private:
  void run();

  std::mutex mu_;
  std::condition_variable cv_;
  std::condition_variable settled_;
  std::vector<std::unique_ptr<transport::Conn>> queue_;  // guarded by mu_
  size_t dropped_ = 0, ended_ = 0;                       // guarded by mu_
  bool done_ = false;                                    // guarded by mu_
  std::thread th_;
};

}  // namespace server
