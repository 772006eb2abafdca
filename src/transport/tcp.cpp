#include "transport/tcp.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <pthread.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <memory>
#include <thread>
#include <vector>

#include "base/format.h"
#include "transport/address.h"

namespace transport {
namespace {

using Bytes = std::vector<uint8_t>;
constexpr size_t kBufSize = 4096;

// Bytes held in frame bodies still arriving, over every connection of the process. A header
// reserves nothing: a body grows as its bytes come, in steps that at most double it. Every
// connection may always hold one first step, so small messages never wait; growing past it takes
// from a shared budget, and a reader that finds none left stops reading (TCP then holds its
// sender back) until other frames complete or its connection shuts down.
struct frameBudget {
  std::mutex mu;
  std::condition_variable freed;
  size_t held = 0;  // guarded by mu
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

class tcpConn final : public Conn {
 public:
  explicit tcpConn(int fd) : fd_(fd) {
    setNoDelay(fd_);
    reader_ = std::thread([this] { readLoop(); });
    writer_ = std::thread([this] { writeLoop(); });
  }

  ~tcpConn() override {
    shutdown(kLocalCloseText);
    reader_.join();
    writer_.join();
  }

  void Close() override { shutdown(kLocalCloseText); }

  bool IsClosed() override {
    std::lock_guard<std::mutex> lock(mu_);
    return closed_;
  }

  std::string CloseReason() override {
    std::lock_guard<std::mutex> lock(mu_);
    return reason_;
  }

  base::Status SendReliable(std::span<const uint8_t> msg) override {
    return deliver(Bytes(msg.begin(), msg.end()), nullptr, true);
  }
  base::Status SendUnreliable(std::span<const uint8_t> msg) override {
    return deliver(Bytes(msg.begin(), msg.end()), nullptr, false);
  }
  base::Status SendFinished(Delivery d, Bytes msg, FinishFn finish) override {
    return deliver(std::move(msg), finish, d == Delivery::Reliable);
  }

  std::optional<Bytes> TryRecv() override {
    std::lock_guard<std::mutex> lock(mu_);
    if (inbox_.empty()) return std::nullopt;
    Received r = std::move(inbox_.front());
    inbox_.pop_front();
    if (r.droppable) {
      uncount(r.msg);
    } else {
      const bool wasFull = inboxFull();
      unread_--;
      unreadBytes_ -= r.msg.size();
      if (wasFull && !inboxFull()) room_.notify_one();
    }
    return std::move(r.msg);
  }

  bool SendQueueFull() override {
    std::lock_guard<std::mutex> lock(out_mu_);
    return out_.size() >= kSendQueue;
  }

  void SetDroppable(DroppableFn fn) override {
    std::lock_guard<std::mutex> lock(mu_);
    droppable_ = fn ? std::make_shared<const DroppableFn>(std::move(fn)) : nullptr;
  }

 private:
  struct Received {
    Bytes msg;
    bool droppable = false;
  };

  // mu_ held.
  bool inboxFull() const { return unread_ >= kMaxUnread || unreadBytes_ >= kMaxUnreadBytes; }

  void uncount(const Bytes& msg) {
    unreadDroppable_--;
    unreadDroppableBytes_ -= msg.size();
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

  struct Outgoing {
    Bytes msg;
    FinishFn finish;
  };

  base::Status deliver(Bytes msg, FinishFn finish, bool reliable) {
    if (IsClosed()) return base::Error(kClosedText);
    {
      std::lock_guard<std::mutex> lock(out_mu_);
      if (out_.size() >= kSendQueue) {
        return reliable ? base::Status(base::Error(kFullText)) : base::Ok();
      }
      out_.push_back(Outgoing{std::move(msg), finish});
    }
    out_cv_.notify_one();
    return base::Ok();
  }

  // At most once, from whichever of the reader, the writer and Close comes first. Shutting the
  // socket down wakes a reader blocked in a read and a writer blocked in a write; the descriptor
  // itself is closed by the last of the two threads to leave, so neither can touch a reused one.
  void shutdown(std::string reason) {
    std::call_once(close_once_, [&] {
      // First, so that no thread can leave (and close the descriptor) before this call is done.
      ::shutdown(fd_, SHUT_RDWR);
      {
        std::lock_guard<std::mutex> lock(mu_);
        closed_ = true;
        reason_ = std::move(reason);
      }
      room_.notify_all();  // a reader waiting for inbox room gives up
      {
        std::lock_guard<std::mutex> lock(out_mu_);
        done_ = true;
        out_.clear();  // Close does not wait for the queue
      }
      out_cv_.notify_all();
      {
        std::lock_guard<std::mutex> lock(budget().mu);
        stopping_ = true;  // a reader waiting for budget gives up
      }
      budget().freed.notify_all();
    });
  }

  void leave() {
    if (threads_left_.fetch_sub(1) == 1) ::close(fd_);
  }

  // Takes or gives back budget so that this connection holds want bytes of frame body; false
  // when the connection shut down while it waited.
  bool holdBody(size_t want) {
    frameBudget& b = budget();
    std::unique_lock<std::mutex> lock(b.mu);
    if (want > body_held_) {
      const size_t more = want - body_held_;
      if (want > kFrameFirstStep) {
        b.freed.wait(lock, [&] { return stopping_ || b.held + more <= kMaxFrameBytesHeld; });
        if (stopping_) return false;
      }
      b.held += more;
    } else {
      b.held -= body_held_ - want;
      if (want < body_held_) b.freed.notify_all();
    }
    body_held_ = want;
    return true;
  }

  // Reads a body of n bytes into msg, growing it as the bytes arrive: its room in steps that at
  // most double, its size a first step at a time, so that a slow sender's frame touches no more
  // memory than it has sent, plus one step.
  bool readBody(Bytes& msg, size_t n) {
    size_t have = 0;
    while (have < n) {
      const size_t want = std::min(n, std::max(kFrameFirstStep, 2 * have));
      if (!holdBody(want)) return false;
      msg.reserve(want);
      while (have < want) {
        const size_t piece = std::min(want - have, kFrameFirstStep);
        msg.resize(have + piece);
        if (!readFull(msg.data() + have, piece)) return false;
        have += piece;
      }
    }
    return true;
  }

  // Reads exactly n bytes through the 4 KiB read buffer; on failure, readErr_ holds the errno, or
  // 0 when the peer closed the connection, and readPartial_ tells whether some of the n came.
  bool readFull(uint8_t* dst, size_t n) {
    const size_t want = n;
    while (n > 0) {
      if (rpos_ < rlen_) {
        size_t k = std::min(n, rlen_ - rpos_);
        std::memcpy(dst, rbuf_ + rpos_, k);
        rpos_ += k;
        dst += k;
        n -= k;
        continue;
      }
      bool direct = n >= kBufSize;  // large reads skip the buffer
      ssize_t got = ::recv(fd_, direct ? dst : rbuf_, direct ? n : kBufSize, 0);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) {
        readErr_ = got < 0 ? errno : 0;
        readPartial_ = n < want;
        return false;
      }
      if (direct) {
        dst += got;
        n -= static_cast<size_t>(got);
      } else {
        rpos_ = 0;
        rlen_ = static_cast<size_t>(got);
      }
    }
    return true;
  }

  // Why a read failed: the peer's close (between frames or inside one) or the socket's error.
  // EPIPE is the peer's close too: a reset that came after its FIN.
  std::string readFailure(bool inFrame) const {
    if (readErr_ != 0 && readErr_ != EPIPE) return "read: " + errnoText(readErr_);
    return inFrame ? std::string(kPeerClosedText) + " inside a frame" : kPeerClosedText;
  }

  // Waits while the inbox is full; false once the connection shut down.
  bool waitForRoom() {
    std::unique_lock<std::mutex> lock(mu_);
    room_.wait(lock, [this] { return closed_ || !inboxFull(); });
    return !closed_;
  }

  void readLoop() {
    std::string why;
    for (;;) {
      if (!waitForRoom()) {
        leave();
        return;
      }
      uint8_t head[4];
      if (!readFull(head, 4)) {
        why = readFailure(readPartial_);
        break;
      }
      uint32_t n = (uint32_t{head[0]} << 24) | (uint32_t{head[1]} << 16) |
                   (uint32_t{head[2]} << 8) | head[3];
      if (n == 0 || n > kMaxFrame) {
        why = base::Sprintf("frame of %d bytes (want 1 to %d)", n, kMaxFrame);
        break;
      }
      Bytes msg;
      const bool whole = readBody(msg, n);
      (void)holdBody(0);  // a whole message is the inbox's to count
      if (!whole) {
        why = readFailure(true);
        break;
      }
      std::shared_ptr<const DroppableFn> sorter;
      {
        std::lock_guard<std::mutex> lock(mu_);
        sorter = droppable_;
      }
      // Sorted outside the lock: the game thread's receiving never waits on it.
      const bool droppable = sorter != nullptr && (*sorter)(msg);
      std::lock_guard<std::mutex> lock(mu_);
      if (closed_) {
        // Shut down already; nothing more to receive.
        leave();
        return;
      }
      receive(std::move(msg), droppable);
    }
    shutdown(std::move(why));
    leave();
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
      }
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
    }
    // A write that finds the peer gone (EPIPE) often comes before the reader meets the peer's
    // close: the same event gets the same reason.
    if (!ok) shutdown(writeErr_ == EPIPE ? std::string(kPeerClosedText) : "write: " + errnoText(writeErr_));
    leave();
  }

  const int fd_;
  std::mutex mu_;  // guards inbox_, its counts, droppable_ and closed_
  std::condition_variable room_;  // the inbox has room again, or the connection shut down
  std::deque<Received> inbox_;
  size_t unreadDroppable_ = 0, unreadDroppableBytes_ = 0;
  size_t unread_ = 0, unreadBytes_ = 0;  // the other messages
  std::shared_ptr<const DroppableFn> droppable_;
  bool closed_ = false;
  std::string reason_;  // why it closed
  std::once_flag close_once_;

  std::mutex out_mu_;  // guards out_ and done_
  std::condition_variable out_cv_;
  std::deque<Outgoing> out_;
  bool done_ = false;

  std::atomic<int> threads_left_{2};
  bool stopping_ = false;   // guarded by budget().mu
  size_t body_held_ = 0;    // guarded by budget().mu: this connection's share of it
  // Reader thread only.
  uint8_t rbuf_[kBufSize];
  size_t rpos_ = 0, rlen_ = 0;
  int readErr_ = 0;
  bool readPartial_ = false;
  // Writer thread only.
  Bytes wbuf_;
  int writeErr_ = 0;

  std::thread reader_;
  std::thread writer_;
};

}  // namespace

std::unique_ptr<Conn> newTCPConn(int fd) { return std::make_unique<tcpConn>(fd); }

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
