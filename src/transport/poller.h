// One thread reads every TCP connection of the process, whatever their number: a connection that
// is accepted and never answered, or refused, costs no thread of its own. Each registered socket
// is armed for one readiness report at a time (one-shot), so a connection whose inbox is full or
// whose frame waits for budget is simply not armed again until that passes. A connection that
// holds bytes already read (its own buffer, which epoll does not watch) asks for a turn instead.
#pragma once

#include <pthread.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace transport {

// What the poller reads: one connection, a turn at a time, on the poller's thread.
class pollee {
 public:
  virtual ~pollee() = default;
  // Reads what the connection has. Ends by arming it again, by asking for another turn, or by
  // neither while it must wait (whoever ends the wait asks for the turn).
  virtual void readTurn() = 0;
  // Lets go of what reading holds, once retired.
  virtual void letGo() = 0;
};

class poller {
 public:
  // The process's poller, made with its thread when first asked for and never destroyed;
  // nullptr when it cannot be made now (the process out of descriptors or threads), and the next
  // call tries again. A child made by fork has none of its parent's threads: it makes a poller of
  // its own, and its parent's connections are none of its poller's.
  static poller* get();
  // The poller made already, if any; never makes one.
  static poller* current();

  ~poller();
  poller(const poller&) = delete;
  poller& operator=(const poller&) = delete;

  // Registers c's socket fd, armed for its first report; false when it cannot be. The id names c
  // to this poller from then on; every later call gives both, so a connection this poller does
  // not hold (one inherited through fork) is never mistaken for another.
  bool add(std::shared_ptr<pollee> c, int fd, uint64_t& id);
  // Arms c's socket for its next report; nothing once it has been retired.
  void arm(const pollee* c, uint64_t id);
  // Gives c a read turn soon without waiting for its socket; nothing once it has been retired.
  void resume(const pollee* c, uint64_t id);
  // Takes c off the poller; its read state is let go of on the poller's thread.
  void retire(const pollee* c, uint64_t id);

 private:
  struct entry {
    std::shared_ptr<pollee> conn;
    int fd = -1;
  };

  poller() = default;
  bool start();  // false when a descriptor or the thread cannot be made
  void run();
  // The entry of id when it is c's (mu_ held).
  entry* find(const pollee* c, uint64_t id);

  int ep_ = -1;
  int wake_ = -1;  // an eventfd: retired connections and turns asked for from other threads wait
  pthread_t thread_{};
  std::mutex mu_;
  uint64_t next_ = 1;                           // guarded by mu_; 0 is the eventfd's
  std::unordered_map<uint64_t, entry> conns_;   // guarded by mu_
  std::vector<std::shared_ptr<pollee>> retired_;  // guarded by mu_
  std::vector<uint64_t> resumed_;               // guarded by mu_: turns asked for
};

}  // namespace transport
