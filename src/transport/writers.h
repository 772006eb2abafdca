// A few threads write every TCP connection of the process, whatever their number, and one more
// waits for the sockets that took no more: a connection whose peer reads slowly or not at all
// holds no thread while it waits, so a hundred stalled peers cost what a few do. A connection
// has at most one turn at a time: it is queued for one, being written, or waiting for its socket.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

namespace transport {

// Threads that take turns at writing; more would only share the same cores.
inline constexpr int kWriterThreads = 4;

// What the writers write: one connection, a turn at a time, on one of their threads.
class writee {
 public:
  enum class turn {
    idle,     // nothing left to write: whoever queues more asks for the next turn
    more,     // its share is written and more waits: a turn again after the others
    blocked,  // the socket takes no more: a turn again once it can be written
    done,     // shut down
  };
  virtual ~writee() = default;
  // Writes what it can without waiting.
  virtual turn writeTurn() = 0;
  // The socket a blocked one waits on.
  virtual int writeFd() const = 0;
  // The wait for the socket could not be set up: the connection ends with why.
  virtual void writeFailed(std::string why) = 0;
};

class writers {
 public:
  // The process's writers, made when first asked for and never destroyed; nullptr when they
  // cannot be made now. A child made by fork makes its own.
  static writers* get();

  writers(const writers&) = delete;
  writers& operator=(const writers&) = delete;

  // Gives c a turn soon; c must have none already. False when no thread can write it.
  bool schedule(std::shared_ptr<writee> c);

 private:
  writers() = default;
  void work();  // a writing thread
  void wait();  // the thread that waits for blocked sockets
  // c's socket took no more: it is queued again once it can be written (mu_ not held).
  void park(std::shared_ptr<writee> c);
  bool startThread(bool waiter);  // mu_ held

  std::mutex mu_;
  std::condition_variable cv_;
  std::deque<std::shared_ptr<writee>> ready_;  // guarded by mu_
  int threads_ = 0, idle_ = 0;                 // guarded by mu_: writing threads, and those waiting for work
  int ep_ = -1;                                // the waiting thread's epoll, made with it (under mu_)
  uint64_t next_ = 1;                          // guarded by mu_
  std::unordered_map<uint64_t, std::shared_ptr<writee>> parked_;  // guarded by mu_
};

}  // namespace transport
