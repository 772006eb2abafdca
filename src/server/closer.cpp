#include "server/closer.h"

#include <malloc.h>
#include <pthread.h>

namespace server {

connCloser::~connCloser() {
  {
    std::lock_guard<std::mutex> lock(mu_);
    done_ = true;
  }
  cv_.notify_one();
  if (th_.joinable()) th_.join();
}

void connCloser::drop(std::unique_ptr<transport::Conn> c) {
  std::vector<std::unique_ptr<transport::Conn>> one;
  one.push_back(std::move(c));
  drop(std::move(one));
}

void connCloser::drop(std::vector<std::unique_ptr<transport::Conn>> cs) {
  std::erase(cs, nullptr);
  if (cs.empty()) return;
  {
    std::lock_guard<std::mutex> lock(mu_);
    dropped_ += cs.size();
    if (queue_.empty()) {
      queue_.swap(cs);
    } else {
      queue_.insert(queue_.end(), std::make_move_iterator(cs.begin()), std::make_move_iterator(cs.end()));
    }
    if (!th_.joinable()) th_ = std::thread([this] { run(); });
  }
  cv_.notify_one();
}

void connCloser::settle() {
  std::unique_lock<std::mutex> lock(mu_);
  settled_.wait(lock, [this] { return ended_ == dropped_; });
}

void connCloser::run() {
  // Named, so that profiles and the host benchmark can tell what closing connections costs.
  pthread_setname_np(pthread_self(), "conn-closer");
  std::unique_lock<std::mutex> lock(mu_);
  size_t sinceTrim = 0;
  const auto ready = [this] { return done_ || !queue_.empty(); };
  for (;;) {
    if (sinceTrim >= kTrimAfter) {
      // Once a crowd has gone, what its queues and buffers held goes back to the system: the
      // allocator keeps freed memory that other blocks pin otherwise. Here, off the tick.
      if (!cv_.wait_for(lock, kTrimCalm, ready)) {
        lock.unlock();
        malloc_trim(0);
        sinceTrim = 0;
        lock.lock();
        continue;
      }
    } else {
      cv_.wait(lock, ready);
    }
    std::vector<std::unique_ptr<transport::Conn>> batch;
    batch.swap(queue_);
    lock.unlock();
    const size_t n = batch.size();
    sinceTrim += n;
    // All are closed before any is destroyed: a destructor may wait for a writer thread, and
    // every peer hears of its close as soon as can be.
    for (auto& c : batch) c->Close();
    batch.clear();  // the destructors run here, outside the lock
    lock.lock();
    ended_ += n;
    settled_.notify_all();
    if (done_ && queue_.empty()) return;
  }
}

}  // namespace server
