#include "server/closer.h"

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
  for (;;) {
    cv_.wait(lock, [this] { return done_ || !queue_.empty(); });
    std::vector<std::unique_ptr<transport::Conn>> batch;
    batch.swap(queue_);
    lock.unlock();
    batch.clear();  // the destructors run here, outside the lock
    lock.lock();
    if (done_ && queue_.empty()) return;
  }
}

}  // namespace server
