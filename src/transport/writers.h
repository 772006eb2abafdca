// A few threads write every TCP connection of the process, whatever their number, and one more
// waits for the sockets that took no more, and for the connections paced to their link until
// their time: a connection whose peer reads slowly or not at all
// holds no thread while it waits, so a hundred stalled peers cost what a few do. A connection
// has at most one turn at a time: it is queued for one, being written, or waiting for its socket.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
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
    paced,    // what waits must not go yet (its link holds enough): a turn again at pacedUntil
    done,     // shut down
  };
  virtual ~writee() = default;
  // Writes what it can without waiting.
  virtual turn writeTurn() = 0;
  // The socket a blocked one waits on.
  virtual int writeFd() const = 0;
  // The wait for the socket could not be set up: the connection ends with why.
  virtual void writeFailed(std::string why) = 0;
  // When a paced one wants its next turn.
  virtual std::chrono::steady_clock::time_point pacedUntil() const = 0;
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
  // c is paced: it is queued again at its time (mu_ not held).
  void parkUntil(std::shared_ptr<writee> c, std::chrono::steady_clock::time_point at);
  bool startWaiter();  // mu_ held: the waiting thread, its epoll and its wake, once
  bool startThread(bool waiter);  // mu_ held

  std::mutex mu_;
  std::condition_variable cv_;
  std::deque<std::shared_ptr<writee>> ready_;  // guarded by mu_
  int threads_ = 0, idle_ = 0;                 // guarded by mu_: writing threads, and those waiting for work
  int ep_ = -1;                                // the waiting thread's epoll, made with it (under mu_)
  int wake_ = -1;                              // an eventfd in it: a paced one came due sooner
  uint64_t next_ = 1;                          // guarded by mu_
  std::unordered_map<uint64_t, std::shared_ptr<writee>> parked_;  // guarded by mu_
  std::multimap<std::chrono::steady_clock::time_point, std::shared_ptr<writee>> timed_;  // guarded by mu_
};

}  // namespace transport
