#include "transport/tcp.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <pthread.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <memory>
#include <optional>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <vector>

#include "base/format.h"
#include "transport/address.h"

namespace transport {
namespace {

using Bytes = std::vector<uint8_t>;
using Clock = std::chrono::steady_clock;
constexpr size_t kBufSize = 4096;
// What one connection may read in one turn of the poller before the others get theirs.
constexpr size_t kReadTurn = 64u << 10;
// What a queued message costs beyond its bytes (its buffer's header and the queue's slot), so
// that a flood of tiny messages is bounded too.
constexpr size_t kMessageCost = 64;

// Bytes held in frame bodies still arriving, over every connection of the process. A header
// reserves nothing: a body grows as its bytes come, in steps that at most double it. Every
// connection may always hold one first step, so small messages never wait; growing past it takes
// from a shared budget, and a connection that finds none left is read no further (TCP then holds
// its sender back) until other frames complete or its connection shuts down.
struct frameBudget {
  std::mutex mu;
  size_t held = 0;                // guarded by mu
  std::vector<uint64_t> waiting;  // guarded by mu: connections to read again once some is freed
};
frameBudget& budget() {
  // One per process, shared by all connections; never destroyed, so a connection that outlives
  // main's return still finds it.
  static frameBudget* b = new frameBudget;
  return *b;
}

void setNoDelay(int fd) {
  int one = 1;
  (void)setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);  // fails only on non-TCP
}

std::string errnoText(int err) { return std::strerror(err); }

bool splitHostPort(const std::string& address, std::string& host, std::string& port) {
  size_t colon = address.rfind(':');
  if (colon == std::string::npos) return false;
  host = address.substr(0, colon);
  port = address.substr(colon + 1);
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
    host = host.substr(1, host.size() - 2);
  }
  return !port.empty();
}

std::string sockName(int fd) {
  sockaddr_storage ss{};
  socklen_t len = sizeof ss;
  if (getsockname(fd, reinterpret_cast<sockaddr*>(&ss), &len) != 0) return "";
  char host[INET6_ADDRSTRLEN] = "";
  int port = 0;
  if (ss.ss_family == AF_INET) {
    auto* in = reinterpret_cast<sockaddr_in*>(&ss);
    inet_ntop(AF_INET, &in->sin_addr, host, sizeof host);
    port = ntohs(in->sin_port);
    return base::Sprintf("%s:%d", host, port);
  }
  auto* in6 = reinterpret_cast<sockaddr_in6*>(&ss);
  inet_ntop(AF_INET6, &in6->sin6_addr, host, sizeof host);
  port = ntohs(in6->sin6_port);
  return base::Sprintf("[%s]:%d", host, port);
}

class tcpConn;

// One thread reads every TCP connection of the process, whatever their number: a connection that
// is accepted and never answered, or refused, costs no thread of its own. Each registered socket
// is armed for one readiness report at a time (one-shot), so a connection whose inbox is full or
// whose frame waits for budget is simply not armed again until that passes.
class poller {
 public:
  // The process's one poller, made with its thread on first use and never destroyed. A child
  // made by fork has none of its parent's threads: it makes a poller of its own when it needs one.
  static poller& get() {
    static std::atomic<poller*> current{nullptr};
    if (poller* p = current.load(std::memory_order_acquire)) return *p;
    static std::mutex mu;
    std::lock_guard<std::mutex> lock(mu);
    if (current.load() == nullptr) {
      static const int forks = pthread_atfork(nullptr, nullptr, [] { current.store(nullptr); });
      (void)forks;
      current.store(new poller, std::memory_order_release);
    }
    return *current.load();
  }

  // False when the poller could not be made (out of descriptors when it first was needed).
  bool add(const std::shared_ptr<tcpConn>& c, int fd, uint64_t& id);
  // Arms the socket of id for its next report; nothing once it has been retired.
  void arm(uint64_t id);
  // Takes c off the poller; its read state is let go of on the poller's thread.
  void retire(const std::shared_ptr<tcpConn>& c, int fd, uint64_t id);

 private:
  poller();
  void run();

  int ep_ = -1;
  int wake_ = -1;  // an eventfd: retired connections wait
  std::mutex mu_;
  uint64_t next_ = 1;  // 0 is the eventfd's
  std::unordered_map<uint64_t, std::shared_ptr<tcpConn>> conns_;  // guarded by mu_
  std::vector<std::shared_ptr<tcpConn>> retired_;                  // guarded by mu_
};

class tcpConn final : public std::enable_shared_from_this<tcpConn> {
 public:
  explicit tcpConn(int fd) : fd_(fd) {}
  // The last of the owner, the poller and a turn of reading lets go: nothing can use the
  // descriptor any more, so it cannot be a reused one.
  ~tcpConn() { ::close(fd_); }

  int fd() const { return fd_; }

  // Registers with the poller; a connection that cannot be read is closed at once.
  void start() {
    setNoDelay(fd_);
    if (!poller::get().add(shared_from_this(), fd_, id_)) shutdown("read: no poller");
  }

  bool IsClosed() {
    std::lock_guard<std::mutex> lock(mu_);
    return closed_;
  }

  std::string CloseReason() {
    std::lock_guard<std::mutex> lock(mu_);
    return reason_;
  }

  std::optional<Bytes> TryRecv() {
    bool rearm = false;
    std::optional<Bytes> out;
    {
      std::lock_guard<std::mutex> lock(mu_);
      if (inbox_.empty()) return std::nullopt;
      Received r = std::move(inbox_.front());
      inbox_.pop_front();
      if (r.droppable) {
        uncount(r.msg);
      } else {
        unread_--;
        unreadBytes_ -= r.msg.size();
        rearm = waitingRoom_ && !inboxFull();
        if (rearm) waitingRoom_ = false;
      }
      out = std::move(r.msg);
    }
    if (rearm) poller::get().arm(id_);
    return out;
  }

  void SetDroppable(DroppableFn fn) {
    std::lock_guard<std::mutex> lock(mu_);
    droppable_ = fn ? std::make_shared<const DroppableFn>(std::move(fn)) : nullptr;
  }

  base::Status deliver(Bytes msg, FinishFn finish, bool reliable) {
    bool overflow = false, noThread = false;
    {
      std::lock_guard<std::mutex> lock(out_mu_);
      if (done_) return base::Error(kClosedText);
      const size_t cost = msg.size() + kMessageCost;
      if (out_.size() >= kSendQueue) {
        return reliable ? base::Status(base::Error(kFullText)) : base::Ok();
      }
      if (reliable) {
        // Never dropped: an empty backlog takes a message of any size, a long one ends it.
        overflow = unsentReliable_ > 0 && unsentReliable_ + cost > kMaxUnsentBytes;
        if (!overflow) unsentReliable_ += cost;
      } else {
        unsentDroppable_++;
        unsentDroppableBytes_ += cost;
      }
      if (!overflow) {
        out_.push_back(Outgoing{std::move(msg), finish, reliable, Clock::now()});
        dropOldUnsent();
        noThread = !startWriter();
      }
    }
    if (noThread) {
      shutdown("write: no thread to write with");
      return base::Error(kClosedText);
    }
    if (overflow) {
      shutdown(base::Sprintf("write: more than %d bytes unsent, the peer reads too slowly", kMaxUnsentBytes));
      return base::Error(kFullText);
    }
    out_cv_.notify_one();
    return base::Ok();
  }

  std::chrono::nanoseconds SendBehind() {
    std::lock_guard<std::mutex> lock(out_mu_);
    std::optional<Clock::time_point> oldest = writing_;
    if (!oldest && !out_.empty()) oldest = out_.front().at;
    return oldest ? Clock::now() - *oldest : std::chrono::nanoseconds(0);
  }

  // At most once, from whichever of the poller, the writer and the owner comes first. Shutting
  // the socket down wakes a writer blocked in a write.
  void shutdown(std::string reason) {
    std::call_once(close_once_, [&] {
      ::shutdown(fd_, SHUT_RDWR);
      {
        std::lock_guard<std::mutex> lock(mu_);
        closed_ = true;
        reason_ = std::move(reason);
      }
      {
        std::lock_guard<std::mutex> lock(out_mu_);
        done_ = true;
        out_.clear();  // Close does not wait for the queue
        unsentReliable_ = unsentDroppable_ = unsentDroppableBytes_ = 0;
      }
      out_cv_.notify_all();
      poller::get().retire(shared_from_this(), fd_, id_);
    });
  }

  // Waits for the writer thread to end; the connection has been shut down.
  void joinWriter() {
    std::thread t;
    {
      std::lock_guard<std::mutex> lock(out_mu_);
      t = std::move(writer_);
    }
    if (t.joinable()) t.join();
  }

  // The poller's turn: reads what the socket has, frame by frame, until it has nothing more, the
  // connection's turn is over (armed again), or the connection must wait (not armed).
  void readTurn() {
    size_t taken = 0;
    while (taken < kReadTurn) {
      if (!inBody_ && headHave_ == 0 && !roomForMore()) return;
      uint8_t* dst;
      size_t want;
      if (!inBody_) {
        dst = head_ + headHave_;
        want = 4 - headHave_;
      } else {
        const size_t have = body_.size();
        if (have == bodyHeld_) {
          const size_t more = std::min(bodyLen_, std::max(kFrameFirstStep, 2 * have));
          if (!holdBody(more)) return;  // read again once budget is freed
          body_.reserve(more);
        }
        want = std::min(bodyHeld_ - have, kFrameFirstStep);
        body_.resize(have + want);
        dst = body_.data() + have;
      }
      const long got = fill(dst, want);
      if (inBody_) body_.resize(body_.size() - want + static_cast<size_t>(std::max(got, 0L)));
      if (got < 0) {
        shutdown(readFailure(inBody_ || headHave_ > 0));
        return;
      }
      if (got == 0) break;  // nothing more for now
      taken += static_cast<size_t>(got);
      if (inBody_) {
        if (body_.size() == bodyLen_) frameDone();
      } else {
        headHave_ += static_cast<size_t>(got);
        if (headHave_ == 4 && !frameStart()) return;
      }
    }
    poller::get().arm(id_);
  }

  // Lets go of the frame still arriving and its budget; on the poller's thread, once retired.
  void dropRead() {
    (void)holdBody(0);
    body_ = Bytes();
  }

 private:
  struct Received {
    Bytes msg;
    bool droppable = false;
  };

  struct Outgoing {
    Bytes msg;
    FinishFn finish = nullptr;
    bool reliable = false;
    Clock::time_point at;  // when it was queued
  };

  // mu_ held.
  bool inboxFull() const { return unread_ >= kMaxUnread || unreadBytes_ >= kMaxUnreadBytes; }

  void uncount(const Bytes& msg) {
    unreadDroppable_--;
    unreadDroppableBytes_ -= msg.size();
  }

  // Before each frame: false (and not armed) while the inbox is full or once shut down.
  bool roomForMore() {
    std::lock_guard<std::mutex> lock(mu_);
    if (closed_) return false;
    waitingRoom_ = inboxFull();
    return !waitingRoom_;
  }

  // Queues a received message (mu_ held); while too many droppable ones wait, the oldest of them
  // goes, so a game that falls behind reads the newest instead of an ever longer backlog.
  void receive(Bytes msg, bool droppable) {
    if (droppable) {
      unreadDroppable_++;
      unreadDroppableBytes_ += msg.size();
    } else {
      unread_++;
      unreadBytes_ += msg.size();
    }
    inbox_.push_back(Received{std::move(msg), droppable});
    while (unreadDroppable_ > 1 && (unreadDroppable_ > kMaxUnreadDroppable ||
                                    unreadDroppableBytes_ > kMaxUnreadDroppableBytes)) {
      auto oldest = std::find_if(inbox_.begin(), inbox_.end(), [](const Received& r) { return r.droppable; });
      uncount(oldest->msg);
      inbox_.erase(oldest);
    }
  }

  // A droppable message still unsent is worthless once a newer one waits behind it: past a count
  // or a size the oldest of them goes, the newest always stays (out_mu_ held).
  void dropOldUnsent() {
    while (unsentDroppable_ > 1 && (unsentDroppable_ > kMaxUnsentDroppable ||
                                    unsentDroppableBytes_ > kMaxUnsentDroppableBytes)) {
      auto oldest = std::find_if(out_.begin(), out_.end(), [](const Outgoing& o) { return !o.reliable; });
      unsentDroppable_--;
      unsentDroppableBytes_ -= oldest->msg.size() + kMessageCost;
      out_.erase(oldest);
    }
  }

  // The writer thread starts with the first message (out_mu_ held); false when it cannot.
  bool startWriter() {
    if (writer_.joinable()) return true;
    try {
      writer_ = std::thread([this] { writeLoop(); });
      return true;
    } catch (const std::system_error&) {
      return false;
    }
  }

  // Takes or gives back budget so that this connection holds want bytes of frame body; false
  // (and the connection noted to be read again when budget is freed) when there is too little.
  bool holdBody(size_t want) {
    frameBudget& b = budget();
    std::vector<uint64_t> wake;
    {
      std::lock_guard<std::mutex> lock(b.mu);
      if (want > bodyHeld_) {
        const size_t more = want - bodyHeld_;
        if (want > kFrameFirstStep && b.held + more > kMaxFrameBytesHeld) {
          b.waiting.push_back(id_);
          return false;
        }
        b.held += more;
      } else if (want < bodyHeld_) {
        b.held -= bodyHeld_ - want;
        wake.swap(b.waiting);
      }
      bodyHeld_ = want;
    }
    for (uint64_t id : wake) poller::get().arm(id);
    return true;
  }

  // The 4-byte header is in: false (shut down) for a length outside 1 to kMaxFrame.
  bool frameStart() {
    const uint32_t n = (uint32_t{head_[0]} << 24) | (uint32_t{head_[1]} << 16) |
                       (uint32_t{head_[2]} << 8) | head_[3];
    if (n == 0 || n > kMaxFrame) {
      shutdown(base::Sprintf("frame of %d bytes (want 1 to %d)", n, kMaxFrame));
      return false;
    }
    inBody_ = true;
    bodyLen_ = n;
    return true;
  }

  // A whole body is in: it goes to the inbox.
  void frameDone() {
    (void)holdBody(0);  // a whole message is the inbox's to count
    Bytes msg = std::move(body_);
    body_ = Bytes();
    inBody_ = false;
    headHave_ = 0;
    std::shared_ptr<const DroppableFn> sorter;
    {
      std::lock_guard<std::mutex> lock(mu_);
      sorter = droppable_;
    }
    // Sorted outside the lock: the game thread's receiving never waits on it.
    const bool droppable = sorter != nullptr && (*sorter)(msg);
    std::lock_guard<std::mutex> lock(mu_);
    if (!closed_) receive(std::move(msg), droppable);
  }

  // Up to n bytes into dst, through the 4 KiB read buffer (large reads skip it), without
  // waiting: how many came, 0 when the socket has none now, -1 when the peer closed the
  // connection (readErr_ 0) or the read failed (readErr_ the errno).
  long fill(uint8_t* dst, size_t n) {
    if (rpos_ == rlen_) {
      const bool direct = n >= kBufSize;
      ssize_t got;
      do {
        got = ::recv(fd_, direct ? dst : rbuf_, direct ? n : kBufSize, MSG_DONTWAIT);
      } while (got < 0 && errno == EINTR);
      if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return 0;
      if (got <= 0) {
        readErr_ = got < 0 ? errno : 0;
        return -1;
      }
      if (direct) return got;
      rpos_ = 0;
      rlen_ = static_cast<size_t>(got);
    }
    const size_t k = std::min(n, rlen_ - rpos_);
    std::memcpy(dst, rbuf_ + rpos_, k);
    rpos_ += k;
    return static_cast<long>(k);
  }

  // Why a read failed: the peer's close (between frames or inside one) or the socket's error.
  // EPIPE is the peer's close too: a reset that came after its FIN.
  std::string readFailure(bool inFrame) const {
    if (readErr_ != 0 && readErr_ != EPIPE) return "read: " + errnoText(readErr_);
    return inFrame ? std::string(kPeerClosedText) + " inside a frame" : kPeerClosedText;
  }

  bool sendAll(const uint8_t* p, size_t n) {
    while (n > 0) {
      ssize_t k = ::send(fd_, p, n, MSG_NOSIGNAL);
      if (k < 0 && errno == EINTR) continue;
      if (k <= 0) {
        writeErr_ = k < 0 ? errno : EPIPE;
        return false;
      }
      p += k;
      n -= static_cast<size_t>(k);
    }
    return true;
  }

  bool flush() {
    flushes_++;
    bool ok = sendAll(wbuf_.data(), wbuf_.size());
    wbuf_.clear();
    return ok;
  }

  // Writes through the 4 KiB write buffer; what does not fit goes out after a flush, large
  // pieces straight from the message.
  bool write(const uint8_t* p, size_t n) {
    if (wbuf_.size() + n <= kBufSize) {
      wbuf_.insert(wbuf_.end(), p, p + n);
      return true;
    }
    if (!flush()) return false;
    if (n >= kBufSize) return sendAll(p, n);
    wbuf_.insert(wbuf_.end(), p, p + n);
    return true;
  }

  void writeLoop() {
    // Named, so profiles and the host benchmark can tell the writers (which compress) apart.
    pthread_setname_np(pthread_self(), "tcp-writer");
    wbuf_.reserve(kBufSize);
    bool ok = true;
    while (ok) {
      Outgoing o;
      {
        std::unique_lock<std::mutex> lock(out_mu_);
        out_cv_.wait(lock, [this] { return done_ || !out_.empty(); });
        if (done_) break;
        o = std::move(out_.front());
        out_.pop_front();
        if (o.reliable) {
          unsentReliable_ -= o.msg.size() + kMessageCost;
        } else {
          unsentDroppable_--;
          unsentDroppableBytes_ -= o.msg.size() + kMessageCost;
        }
        if (!writing_) writing_ = o.at;
      }
      const uint64_t flushed = flushes_;
      if (o.finish == nullptr || o.finish(o.msg)) {
        uint32_t n = static_cast<uint32_t>(o.msg.size());
        uint8_t head[4] = {static_cast<uint8_t>(n >> 24), static_cast<uint8_t>(n >> 16),
                           static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(n)};
        ok = write(head, 4) && write(o.msg.data(), o.msg.size());
      }
      bool idle;
      {
        std::lock_guard<std::mutex> lock(out_mu_);
        idle = out_.empty();
      }
      if (ok && idle && !wbuf_.empty()) ok = flush();
      std::lock_guard<std::mutex> lock(out_mu_);
      // What the buffer still holds is this message's or, with no flush since it was taken, an
      // older one's too.
      if (wbuf_.empty()) {
        writing_.reset();
      } else if (flushes_ != flushed) {
        writing_ = o.at;
      }
    }
    // A write that finds the peer gone (EPIPE) often comes before the reader meets the peer's
    // close: the same event gets the same reason.
    if (!ok) shutdown(writeErr_ == EPIPE ? std::string(kPeerClosedText) : "write: " + errnoText(writeErr_));
  }

  const int fd_;
  uint64_t id_ = 0;  // the poller's name for it; set once before it is first read
  std::mutex mu_;  // guards inbox_, its counts, droppable_, waitingRoom_ and closed_
  std::deque<Received> inbox_;
  size_t unreadDroppable_ = 0, unreadDroppableBytes_ = 0;
  size_t unread_ = 0, unreadBytes_ = 0;  // the other messages
  std::shared_ptr<const DroppableFn> droppable_;
  bool waitingRoom_ = false;  // not armed until the inbox has room
  bool closed_ = false;
  std::string reason_;  // why it closed
  std::once_flag close_once_;

  std::mutex out_mu_;  // guards out_, its counts, writing_, writer_ and done_
  std::condition_variable out_cv_;
  std::deque<Outgoing> out_;
  size_t unsentReliable_ = 0;  // bytes, with kMessageCost for each message
  size_t unsentDroppable_ = 0, unsentDroppableBytes_ = 0;
  // When the oldest message whose bytes the writer took but has not all handed to the socket was
  // queued.
  std::optional<Clock::time_point> writing_;
  bool done_ = false;
  std::thread writer_;

  // Poller thread only.
  uint8_t rbuf_[kBufSize];
  size_t rpos_ = 0, rlen_ = 0;
  int readErr_ = 0;
  uint8_t head_[4];
  size_t headHave_ = 0;
  bool inBody_ = false;
  size_t bodyLen_ = 0;
  Bytes body_;
  size_t bodyHeld_ = 0;  // this connection's share of the budget (changed under budget().mu)
  // Writer thread only.
  Bytes wbuf_;
  int writeErr_ = 0;
  uint64_t flushes_ = 0;
};

poller::poller() {
  ep_ = epoll_create1(EPOLL_CLOEXEC);
  wake_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (ep_ < 0 || wake_ < 0) return;
  epoll_event ev{};
  ev.events = EPOLLIN;
  ev.data.u64 = 0;
  if (epoll_ctl(ep_, EPOLL_CTL_ADD, wake_, &ev) != 0) return;
  std::thread t([this] { run(); });
  pthread_setname_np(t.native_handle(), "tcp-poller");
  t.detach();  // it runs as long as the process
}

bool poller::add(const std::shared_ptr<tcpConn>& c, int fd, uint64_t& id) {
  if (ep_ < 0 || wake_ < 0) return false;
  std::lock_guard<std::mutex> lock(mu_);
  id = next_++;
  epoll_event ev{};
  ev.events = EPOLLIN | EPOLLONESHOT;
  ev.data.u64 = id;
  if (epoll_ctl(ep_, EPOLL_CTL_ADD, fd, &ev) != 0) return false;
  conns_.emplace(id, c);
  return true;
}

void poller::arm(uint64_t id) {
  std::lock_guard<std::mutex> lock(mu_);
  auto it = conns_.find(id);
  if (it == conns_.end()) return;
  epoll_event ev{};
  ev.events = EPOLLIN | EPOLLONESHOT;
  ev.data.u64 = id;
  (void)epoll_ctl(ep_, EPOLL_CTL_MOD, it->second->fd(), &ev);
}

void poller::retire(const std::shared_ptr<tcpConn>& c, int fd, uint64_t id) {
  if (ep_ < 0 || wake_ < 0) return;
  {
    std::lock_guard<std::mutex> lock(mu_);
    if (conns_.erase(id) == 0) return;
    (void)epoll_ctl(ep_, EPOLL_CTL_DEL, fd, nullptr);
    retired_.push_back(c);
  }
  const uint64_t one = 1;
  (void)::write(wake_, &one, sizeof one);
}

void poller::run() {
  epoll_event evs[64];
  std::vector<std::shared_ptr<tcpConn>> ready, gone;
  for (;;) {
    const int n = epoll_wait(ep_, evs, 64, -1);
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
        if (it != conns_.end()) ready.push_back(it->second);
      }
      gone.swap(retired_);
    }
    for (auto& c : gone) c->dropRead();
    gone.clear();  // a connection whose owner has let go ends here
    for (auto& c : ready) c->readTurn();
    ready.clear();
  }
}

// What the owner holds: the connection itself is shared with the poller and the writer, and
// outlives this handle until they are done with it.
class tcpHandle final : public Conn {
 public:
  explicit tcpHandle(std::shared_ptr<tcpConn> c) : c_(std::move(c)) {}
  ~tcpHandle() override {
    c_->shutdown(kLocalCloseText);
    c_->joinWriter();
  }

  void Close() override { c_->shutdown(kLocalCloseText); }
  bool IsClosed() override { return c_->IsClosed(); }
  std::string CloseReason() override { return c_->CloseReason(); }
  base::Status SendReliable(std::span<const uint8_t> msg) override {
    return c_->deliver(Bytes(msg.begin(), msg.end()), nullptr, true);
  }
  base::Status SendUnreliable(std::span<const uint8_t> msg) override {
    return c_->deliver(Bytes(msg.begin(), msg.end()), nullptr, false);
  }
  base::Status SendFinished(Delivery d, Bytes msg, FinishFn finish) override {
    return c_->deliver(std::move(msg), finish, d == Delivery::Reliable);
  }
  std::optional<Bytes> TryRecv() override { return c_->TryRecv(); }
  void SetDroppable(DroppableFn fn) override { c_->SetDroppable(std::move(fn)); }
  std::chrono::nanoseconds SendBehind() override { return c_->SendBehind(); }

 private:
  std::shared_ptr<tcpConn> c_;
};

}  // namespace

std::unique_ptr<Conn> newTCPConn(int fd) {
  auto c = std::make_shared<tcpConn>(fd);
  c->start();
  return std::make_unique<tcpHandle>(std::move(c));
}

size_t FrameBytesHeld() {
  std::lock_guard<std::mutex> lock(budget().mu);
  return budget().held;
}

namespace {

// Resolves address and tries each of its addresses on a fresh socket with attempt, which sets the
// socket up (connect, or bind and listen) and returns 0 or an errno; gives the first socket that
// works. An empty host means every interface (IPv6 and IPv4 together where possible).
base::Result<int> openSocket(const char* verb, const std::string& address, bool passive,
                             int (*attempt)(int fd, const addrinfo& a, bool any_host)) {
  std::string host, port;
  if (!splitHostPort(address, host, port)) {
    return base::Error(base::Sprintf("%s tcp %s: missing port in address", verb, address));
  }
  addrinfo hints{};
  hints.ai_family = passive && host.empty() ? AF_INET6 : AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = passive ? AI_PASSIVE : 0;
  addrinfo* res = nullptr;
  const char* node = host.empty() ? nullptr : host.c_str();
  int rc = getaddrinfo(node, port.c_str(), &hints, &res);
  if (rc != 0 && hints.ai_family == AF_INET6) {
    hints.ai_family = AF_INET;  // no IPv6 here
    rc = getaddrinfo(node, port.c_str(), &hints, &res);
  }
  if (rc != 0) {
    return base::Error(
        base::Sprintf("%s tcp %s: lookup %s: %s", verb, address, host, gai_strerror(rc)));
  }
  int err = 0;
  for (addrinfo* a = res; a != nullptr; a = a->ai_next) {
    int fd = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
    if (fd < 0) {
      err = errno;
      continue;
    }
    err = attempt(fd, *a, host.empty());
    if (err == 0) {
      freeaddrinfo(res);
      return fd;
    }
    ::close(fd);
  }
  freeaddrinfo(res);
  return base::Error(base::Sprintf("%s tcp %s: %s", verb, address, errnoText(err)));
}

int connectTo(int fd, const addrinfo& a, bool) {
  for (;;) {
    if (::connect(fd, a.ai_addr, a.ai_addrlen) == 0) return 0;
    if (errno != EINTR) return errno;
  }
}

int listenOn(int fd, const addrinfo& a, bool any_host) {
  int one = 1, zero = 0;
  (void)setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  if (a.ai_family == AF_INET6 && any_host) {
    (void)setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &zero, sizeof zero);  // IPv4 too
  }
  if (::bind(fd, a.ai_addr, a.ai_addrlen) != 0 || ::listen(fd, SOMAXCONN) != 0) return errno;
  return 0;
}

}  // namespace

base::Result<std::unique_ptr<Conn>> Dial(const std::string& address) {
  if (base::Status ok = CheckAddress(address); !ok) return ok.error();
  base::Result<int> fd = openSocket("dial", address, false, &connectTo);
  if (!fd.ok()) return fd.error();
  setNoDelay(*fd);
  return newTCPConn(*fd);
}

base::Result<std::unique_ptr<Listener>> Listen(const std::string& address) {
  if (base::Status ok = CheckAddress(address, true); !ok) return ok.error();
  base::Result<int> fd = openSocket("listen", address, true, &listenOn);
  if (!fd.ok()) return fd.error();
  return std::make_unique<Listener>(*fd, sockName(*fd));
}

base::Result<std::unique_ptr<Conn>> Listener::Accept() {
  {
    std::lock_guard<std::mutex> lock(mu_);
    if (closed_) return base::Error(base::Sprintf("accept tcp %s: listener closed", addr_));
    accepting_++;
  }
  int fd;
  int err = 0;
  for (;;) {
    fd = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd >= 0) break;
    err = errno;
    // A connection that was reset while waiting is not the listener's failure.
    if (err != EINTR && err != ECONNABORTED) break;
  }
  std::lock_guard<std::mutex> lock(mu_);
  accepting_--;
  if (closed_) {
    if (fd >= 0) ::close(fd);
    if (accepting_ == 0 && fd_ >= 0) {
      ::close(fd_);
      fd_ = -1;
    }
    return base::Error(base::Sprintf("accept tcp %s: listener closed", addr_));
  }
  if (fd < 0) return base::Error(base::Sprintf("accept tcp %s: %s", addr_, errnoText(err)));
  setNoDelay(fd);
  return newTCPConn(fd);
}

bool Listener::Closed() {
  std::lock_guard<std::mutex> lock(mu_);
  return closed_;
}

void Listener::Close() {
  std::lock_guard<std::mutex> lock(mu_);
  if (closed_) return;
  closed_ = true;
  // On Linux closing alone does not wake a thread blocked in accept; shutting down does.
  ::shutdown(fd_, SHUT_RDWR);
  if (accepting_ == 0) {
    ::close(fd_);
    fd_ = -1;
  }
}

Listener::~Listener() {
  Close();
  // An Accept still waiting now would outlive the listener: its owner must end it first.
}

}  // namespace transport
