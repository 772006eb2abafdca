// Ends dropped connections away from the tick: a TCP connection's destructor joins its reader
// and writer threads, and a reader may be in the middle of a large read.
#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "transport/conn.h"

namespace server {

// Connections destroyed, with no more waiting, after which the closer gives freed memory back.
inline constexpr size_t kTrimAfter = 16;

class connCloser {
 public:
  connCloser() = default;
  connCloser(const connCloser&) = delete;
  connCloser& operator=(const connCloser&) = delete;
  // Destroys what is still waiting, then ends the thread.
  ~connCloser();

  // Closes c at once and destroys it on the closer's thread, started on first use.
  void drop(std::unique_ptr<transport::Conn> c);

 private:
  void run();

  std::mutex mu_;
  std::condition_variable cv_;
  std::vector<std::unique_ptr<transport::Conn>> queue_;  // guarded by mu_
  bool done_ = false;                                    // guarded by mu_
  std::thread th_;
};

}  // namespace server
