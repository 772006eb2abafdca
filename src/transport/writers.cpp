/*
 * Connections move as shared pointers between three places under one mutex: a ready queue, a table
 * of those waiting on epoll, and a map ordered by due time. A writing thread takes the front of
 * the queue, gives it one turn without holding the mutex, and by the result queues it again, parks
 * it or drops its reference. The waiting thread moves parked ones back to the queue when their
 * socket or their time is ready. Threads start on demand, with the mutex held.
 */
#include "transport/writers.h"

#include <pthread.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <system_error>
#include <thread>

namespace transport {
namespace {

std::atomic<writers*> made{nullptr};

}  // namespace

writers* writers::get() {
  if (writers* w = made.load(std::memory_order_acquire)) return w;
  static std::mutex mu;
  std::lock_guard<std::mutex> lock(mu);
  if (writers* w = made.load()) return w;
  // Fork copies only the calling thread, so the inherited object would have nobody to serve its
  // queue. Clearing the pointer makes the child's next get() build another; the static registers
  // the handler once.
  static const int forks = pthread_atfork(nullptr, nullptr, [] { made.store(nullptr); });
  (void)forks;
  // Its threads start as they are needed and run as long as the process.
  auto* w = new writers;
  made.store(w, std::memory_order_release);
  return w;
}

bool writers::startThread(bool waiter) {
  try {
    std::thread t([this, waiter] { waiter ? wait() : work(); });
    // Named, so profiles and the host benchmark can tell the writers (which compress) apart.
    pthread_setname_np(t.native_handle(), waiter ? "tcp-writer-wait" : "tcp-writer");
    t.detach();
    return true;
  } catch (const std::system_error&) {
    return false;
  }
}

bool writers::schedule(std::shared_ptr<writee> c) {
  std::lock_guard<std::mutex> lock(mu_);
  // A failed start is fatal only for the first thread: with one already running, the queue is
  // still served.
  if (idle_ == 0 && threads_ < kWriterThreads) {
    if (startThread(false)) {
      threads_++;
    } else if (threads_ == 0) {
      return false;
    }
  }
  ready_.push_back(std::move(c));
  cv_.notify_one();
  return true;
}

void writers::work() {
  for (;;) {
    std::shared_ptr<writee> c;
    {
      std::unique_lock<std::mutex> lock(mu_);
      idle_++;
      cv_.wait(lock, [this] { return !ready_.empty(); });
      idle_--;
      c = std::move(ready_.front());
      ready_.pop_front();
    }
    switch (c->writeTurn()) {
      case writee::turn::more: {
        std::lock_guard<std::mutex> lock(mu_);
        // At the back, so a connection with much to write cannot keep the others from their turns.
        ready_.push_back(std::move(c));
        cv_.notify_one();
        break;
      }
      case writee::turn::blocked:
        park(std::move(c));
        break;
      case writee::turn::paced: {
        // Read before the call: argument evaluation order is unspecified, so c might already be
        // moved from.
        const auto at = c->pacedUntil();
        parkUntil(std::move(c), at);
        break;
      }
      case writee::turn::idle:
      case writee::turn::done:
        break;
    }
  }
}

bool writers::startWaiter() {
  if (ep_ >= 0) return true;
  ep_ = epoll_create1(EPOLL_CLOEXEC);
  if (ep_ < 0) return false;
  wake_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  epoll_event ev{};
  ev.events = EPOLLIN;
  ev.data.u64 = 0;  // no parked one has id 0
  if (wake_ < 0 || epoll_ctl(ep_, EPOLL_CTL_ADD, wake_, &ev) != 0 || !startThread(true)) {
    if (wake_ >= 0) ::close(wake_);
    ::close(ep_);
    // Back to -1, so the next connection to park tries the whole setup again.
    ep_ = wake_ = -1;
    return false;
  }
  return true;
}

void writers::parkUntil(std::shared_ptr<writee> c, std::chrono::steady_clock::time_point at) {
  {
    std::lock_guard<std::mutex> lock(mu_);
    if (startWaiter()) {
      // With the waiter asleep until 50 ms from now, a time 20 ms away must wake it; one 80 ms
      // away need not.
      const bool sooner = timed_.empty() || at < timed_.begin()->first;
      timed_.emplace(at, std::move(c));
      if (sooner) {
        const uint64_t one = 1;
        (void)::write(wake_, &one, sizeof one);
      }
      return;
    }
  }
  c->writeFailed("write: cannot wait for the link");
}

void writers::park(std::shared_ptr<writee> c) {
  {
    std::lock_guard<std::mutex> lock(mu_);
    if (startWaiter()) {
      const uint64_t id = next_++;
      epoll_event ev{};
      ev.events = EPOLLOUT | EPOLLONESHOT;
      ev.data.u64 = id;
      // Held here while it waits: its socket stays its own until it is taken off again.
      if (epoll_ctl(ep_, EPOLL_CTL_ADD, c->writeFd(), &ev) == 0) {
        // The socket may be reported before this entry exists, but the waiter needs mu_ to look
        // the id up.
        parked_.emplace(id, std::move(c));
        return;
      }
    }
  }
  c->writeFailed("write: cannot wait for the socket");
}

void writers::wait() {
  int ep;
  {
    std::lock_guard<std::mutex> lock(mu_);
    ep = ep_;
  }
  epoll_event evs[64];
  int timeout = -1;
  for (;;) {
    const int n = epoll_wait(ep, evs, 64, timeout);
    std::lock_guard<std::mutex> lock(mu_);
    // A failed wait gives n = -1: no events are read, but due times are still checked.
    for (int i = 0; i < n; i++) {
      if (evs[i].data.u64 == 0) {
        uint64_t got;
        (void)::read(wake_, &got, sizeof got);
        continue;
      }
      // Its socket leaves epoll here, since a later park adds it afresh and adding a registered
      // one fails.
      auto it = parked_.find(evs[i].data.u64);
      if (it == parked_.end()) continue;
      (void)epoll_ctl(ep, EPOLL_CTL_DEL, it->second->writeFd(), nullptr);
      ready_.push_back(std::move(it->second));
      parked_.erase(it);
    }
    const auto now = std::chrono::steady_clock::now();
    while (!timed_.empty() && timed_.begin()->first <= now) {
      ready_.push_back(std::move(timed_.begin()->second));
      timed_.erase(timed_.begin());
    }
    timeout = -1;
    if (!timed_.empty()) {
      // Rounded up: a wait that ends a little early would only wait again.
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(timed_.begin()->first - now);
      timeout = static_cast<int>(left.count());
    }
    cv_.notify_all();
  }
}

}  // namespace transport
