#include "transport/poller.h"

#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <system_error>
#include <thread>

namespace transport {
namespace {

std::atomic<poller*> made{nullptr};

epoll_event oneShot(uint64_t id) {
  epoll_event ev{};
  ev.events = EPOLLIN | EPOLLONESHOT;
  ev.data.u64 = id;
  return ev;
}

}  // namespace

poller* poller::current() { return made.load(std::memory_order_acquire); }

poller* poller::get() {
  if (poller* p = current()) return p;
  static std::mutex mu;
  std::lock_guard<std::mutex> lock(mu);
  if (poller* p = made.load()) return p;
  static const int forks = pthread_atfork(nullptr, nullptr, [] { made.store(nullptr); });
  (void)forks;
  std::unique_ptr<poller> p(new poller);
  if (!p->start()) return nullptr;  // its descriptors go with it; the next connection tries again
  made.store(p.get(), std::memory_order_release);
  return p.release();  // its thread runs as long as the process
}

poller::~poller() {
  // Only a poller that could not start is destroyed.
  if (ep_ >= 0) ::close(ep_);
  if (wake_ >= 0) ::close(wake_);
}

bool poller::start() {
  ep_ = epoll_create1(EPOLL_CLOEXEC);
  wake_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (ep_ < 0 || wake_ < 0) return false;
  epoll_event ev{};
  ev.events = EPOLLIN;
  ev.data.u64 = 0;
  if (epoll_ctl(ep_, EPOLL_CTL_ADD, wake_, &ev) != 0) return false;
  try {
    std::thread t([this] { run(); });
    thread_ = t.native_handle();
    pthread_setname_np(thread_, "tcp-poller");
    t.detach();
  } catch (const std::system_error&) {
    return false;
  }
  return true;
}

poller::entry* poller::find(const pollee* c, uint64_t id) {
  auto it = conns_.find(id);
  return it != conns_.end() && it->second.conn.get() == c ? &it->second : nullptr;
}

bool poller::add(std::shared_ptr<pollee> c, int fd, uint64_t& id) {
  std::lock_guard<std::mutex> lock(mu_);
  id = next_++;
  epoll_event ev = oneShot(id);
  if (epoll_ctl(ep_, EPOLL_CTL_ADD, fd, &ev) != 0) return false;
  conns_.emplace(id, entry{std::move(c), fd});
  return true;
}

void poller::arm(const pollee* c, uint64_t id) {
  std::lock_guard<std::mutex> lock(mu_);
  entry* e = find(c, id);
  if (e == nullptr) return;
  epoll_event ev = oneShot(id);
  (void)epoll_ctl(ep_, EPOLL_CTL_MOD, e->fd, &ev);
}

void poller::resume(const pollee* c, uint64_t id) {
  {
    std::lock_guard<std::mutex> lock(mu_);
    if (find(c, id) == nullptr) return;
    resumed_.push_back(id);
  }
  // The poller's own thread looks at the list before it waits again.
  if (pthread_equal(pthread_self(), thread_)) return;
  const uint64_t one = 1;
  (void)::write(wake_, &one, sizeof one);
}

void poller::retire(const pollee* c, uint64_t id) {
  {
    std::lock_guard<std::mutex> lock(mu_);
    auto it = conns_.find(id);
    if (it == conns_.end() || it->second.conn.get() != c) return;
    (void)epoll_ctl(ep_, EPOLL_CTL_DEL, it->second.fd, nullptr);
    retired_.push_back(std::move(it->second.conn));
    conns_.erase(it);
  }
  // The poller's own thread (a connection it reads ending) looks at the list before it waits
  // again: a rain of refused connections costs it no write each.
  if (pthread_equal(pthread_self(), thread_)) return;
  const uint64_t one = 1;
  (void)::write(wake_, &one, sizeof one);
}

void poller::run() {
  epoll_event evs[64];
  std::vector<std::shared_ptr<pollee>> ready, gone;
  std::vector<uint64_t> resumed;
  bool more = false;  // turns were asked for: look again without waiting
  for (;;) {
    const int n = epoll_wait(ep_, evs, 64, more ? 0 : -1);
    if (n < 0) {
      if (errno != EINTR) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      continue;
    }
    {
      std::lock_guard<std::mutex> lock(mu_);
      for (int i = 0; i < n; i++) {
        if (evs[i].data.u64 == 0) {
          uint64_t v;
          (void)::read(wake_, &v, sizeof v);
          continue;
        }
        auto it = conns_.find(evs[i].data.u64);
        if (it != conns_.end()) ready.push_back(it->second.conn);
      }
      resumed.swap(resumed_);
      for (uint64_t id : resumed) {
        auto it = conns_.find(id);
        if (it != conns_.end()) ready.push_back(it->second.conn);
      }
      resumed.clear();
      gone.swap(retired_);
    }
    for (auto& c : gone) c->letGo();
    gone.clear();  // a connection whose owner has let go ends here
    for (auto& c : ready) c->readTurn();
    ready.clear();
    std::lock_guard<std::mutex> lock(mu_);
    more = !resumed_.empty() || !retired_.empty();
  }
}

}  // namespace transport
