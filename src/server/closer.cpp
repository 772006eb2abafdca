#include "server/closer.h"

#include <malloc.h>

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
  if (!c) return;
  c->Close();
  {
    std::lock_guard<std::mutex> lock(mu_);
    queue_.push_back(std::move(c));
    if (!th_.joinable()) th_ = std::thread([this] { run(); });
  }
  cv_.notify_one();
}

void connCloser::run() {
  std::unique_lock<std::mutex> lock(mu_);
  size_t sinceTrim = 0;
  for (;;) {
    cv_.wait(lock, [this] { return done_ || !queue_.empty(); });
    std::vector<std::unique_ptr<transport::Conn>> batch;
    batch.swap(queue_);
    lock.unlock();
    sinceTrim += batch.size();
    batch.clear();  // the destructors run here, outside the lock
    // Once a crowd has gone, what its queues and buffers held goes back to the system: the
    // allocator keeps freed memory that other blocks pin otherwise. Here, off the tick.
    if (sinceTrim >= kTrimAfter) {
      lock.lock();
      const bool more = !queue_.empty();
      lock.unlock();
      if (!more) {
        malloc_trim(0);
        sinceTrim = 0;
      }
    }
    lock.lock();
    if (done_ && queue_.empty()) return;
  }
}

}  // namespace server
