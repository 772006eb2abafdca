// The TCP connection: read by the process's poller, written by a thread of its own once a message
// has to wait for the socket.
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <memory>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "base/format.h"
#include "transport/poller.h"
#include "transport/tcp.h"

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
// How often a writer waiting for a stalled socket looks whether the messages dropped meanwhile
// are to be folded into one.
constexpr int kFoldEveryMs = 20;

// Bytes held in frame bodies still arriving, over every connection of the process. A header
// reserves nothing: a body grows as its bytes come, in steps that at most double it. Every
// connection may always hold one first step, so small messages never wait; growing past it takes
// from a shared budget, and a connection that finds none left is read no further (TCP then holds
// its sender back) until other frames complete or its connection shuts down.
struct frameBudget {
  struct waiter {
    const pollee* conn;
    uint64_t id;
  };
  std::mutex mu;
  size_t held = 0;              // guarded by mu
  std::vector<waiter> waiting;  // guarded by mu: connections to read again once some is freed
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

// A write that finds the peer gone (EPIPE) often comes before the reader meets the peer's close:
// the same event gets the same reason.
std::string writeFailure(int err) {
  return err == EPIPE ? std::string(kPeerClosedText) : "write: " + errnoText(err);
}

void putHead(uint8_t head[4], size_t n) {
  head[0] = static_cast<uint8_t>(n >> 24);
  head[1] = static_cast<uint8_t>(n >> 16);
  head[2] = static_cast<uint8_t>(n >> 8);
  head[3] = static_cast<uint8_t>(n);
}

class tcpConn final : public pollee, public std::enable_shared_from_this<tcpConn> {
 public:
  explicit tcpConn(int fd) : fd_(fd) {}
  // The last of the owner, the poller and a turn of reading lets go: nothing can use the
  // descriptor any more, so it cannot be a reused one.
  ~tcpConn() override { ::close(fd_); }

  // Registers with the poller; a connection that cannot be read is closed at once.
  void start() {
    setNoDelay(fd_);
    poller* p = poller::get();
    if (p == nullptr || !p->add(shared_from_this(), fd_, id_)) shutdown("read: no poller");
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
    bool resume = false;
    std::vector<Bytes> carried;
    MergeFn merge = nullptr;
    std::optional<Bytes> out;
    {
      std::lock_guard<std::mutex> lock(mu_);
      if (inbox_.empty()) return std::nullopt;
      Received r = std::move(inbox_.front());
      inbox_.pop_front();
      if (r.droppable) {
        uncount(r.msg);
        // The oldest droppable one unread is the one that owes what was dropped before it.
        carried.swap(unreadCarried_);
        unreadCarriedBytes_ = 0;
        unreadCarriedTaken_++;
        merge = mergeDropped_;
      } else {
        unread_--;
        unreadBytes_ -= r.msg.size();
        resume = waitingRoom_ && !inboxFull();
        if (resume) waitingRoom_ = false;
      }
      out = std::move(r.msg);
    }
    // Merged as the game takes it, outside the lock: the reader goes on meanwhile, and of a
    // backlog only the one message taken is merged, once.
    if (!carried.empty() && merge != nullptr && out->size() <= kMaxMergedUnreadBytes) {
      (void)merge(carried, *out);
    }
    // Frames may wait in the read buffer already, where the socket's readiness never tells.
    if (resume) turnSoon();
    return out;
  }

  void SetDroppable(DroppableFn fn, MergeFn merge) {
    std::lock_guard<std::mutex> lock(mu_);
    droppable_ = fn ? std::make_shared<const DroppableFn>(std::move(fn)) : nullptr;
    mergeDropped_ = merge;
  }

  base::Status deliver(Bytes msg, FinishFn finish, MergeFn merge, bool reliable) {
    std::string fault;  // why the connection shuts down, when it must
    base::Status st = base::Ok();
    {
      std::lock_guard<std::mutex> lock(out_mu_);
      if (done_) return base::Error(kClosedText);
      if (out_.size() >= kSendQueue) {
        return reliable ? base::Status(base::Error(kFullText)) : base::Ok();
      }
      Outgoing o{std::move(msg), finish, reliable ? nullptr : merge, reliable, false, Clock::now()};
      if (!writer_.joinable() && finish == nullptr && o.msg.size() <= kBufSize &&
          writeDirect(o, fault)) {
        return base::Ok();
      }
      if (fault.empty()) st = enqueue(std::move(o), fault);
    }
    if (!fault.empty()) {
      shutdown(fault);
      return st;
    }
    out_cv_.notify_one();
    return st;
  }

  std::chrono::nanoseconds SendBehind() {
    std::lock_guard<std::mutex> lock(out_mu_);
    std::optional<Clock::time_point> oldest = writing_;
    if (!oldest && !out_.empty()) oldest = out_.front().at;
    return oldest ? Clock::now() - *oldest : std::chrono::nanoseconds(0);
  }

  // At most once, from whichever of the poller, the writer and the owner comes first. Shutting
  // the socket down wakes a writer waiting for it.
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
        carried_.clear();
        unsentReliable_ = unsentDroppable_ = unsentDroppableBytes_ = carriedBytes_ = 0;
      }
      out_cv_.notify_all();
      // Only the poller of this process holds it; a child made by fork holds its parent's
      // connections on none.
      if (poller* p = poller::current()) p->retire(this, id_);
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
  // connection's turn is over, or the connection must wait (then neither armed nor resumed: the
  // end of the wait resumes it).
  void readTurn() override {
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
    poller* p = poller::current();
    if (p == nullptr) return;
    // The turn is over with bytes still in the read buffer: the socket may have none left to
    // report, so the next turn is asked for at once.
    if (rpos_ < rlen_) {
      p->resume(this, id_);
    } else {
      p->arm(this, id_);
    }
  }

  // Lets go of the frame still arriving and its budget; on the poller's thread, once retired.
  void letGo() override {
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
    MergeFn merge = nullptr;  // unreliable ones only: what takes it in when it is dropped
    bool reliable = false;
    bool framed = false;  // msg is the rest of a frame begun on the socket: written as it is
    Clock::time_point at;  // when it was queued
  };

  // An unsent unreliable message dropped for a newer one, whose merge still has to run.
  struct Carried {
    Bytes msg;
    MergeFn merge = nullptr;
  };

  static size_t cost(const Bytes& msg) { return msg.size() + kMessageCost; }

  void turnSoon() {
    if (poller* p = poller::current()) p->resume(this, id_);
  }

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
  // goes, so a game that falls behind reads the newest instead of an ever longer backlog. What a
  // small one must not lose is carried, unread and undecoded, to the next droppable one, which is
  // always there behind it, and merged into it only when the game takes that one.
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
      if (mergeDropped_ != nullptr && oldest->msg.size() <= kMaxMergedUnreadBytes) {
        unreadCarriedBytes_ += oldest->msg.size();
        unreadCarried_.push_back(std::move(oldest->msg));
      }
      inbox_.erase(oldest);
    }
  }

  // Once more is carried than kMaxCarriedUnreadBytes, what is carried becomes one message: a copy
  // is merged outside the lock (the newest carried taking in the events of those before it that
  // the bound keeps) and replaces them unless the game took them meanwhile. So a game stalled for
  // long holds a bounded backlog, and the work is done once for each such stretch (reader thread).
  void compactCarried() {
    std::vector<Bytes> carried;
    MergeFn merge;
    uint64_t taken;
    {
      std::lock_guard<std::mutex> lock(mu_);
      if (unreadCarriedBytes_ <= kMaxCarriedUnreadBytes || unreadCarried_.size() < 2 ||
          mergeDropped_ == nullptr) {
        return;
      }
      carried = unreadCarried_;
      merge = mergeDropped_;
      taken = unreadCarriedTaken_;
    }
    Bytes last = std::move(carried.back());
    carried.pop_back();
    // A newest one that is no snapshot cannot take them: a server sending those has broken its
    // stream, and what it carried goes.
    if (!merge(carried, last)) last.clear();
    std::lock_guard<std::mutex> lock(mu_);
    if (unreadCarriedTaken_ != taken) return;
    unreadCarried_.clear();
    unreadCarriedBytes_ = last.size();
    if (!last.empty()) unreadCarried_.push_back(std::move(last));
  }

  // A message that finds no writer (so nothing queued or half written) goes straight to the
  // socket, without waiting, so answering a connection once (a refusal) costs no thread. True
  // when the kernel took it whole; otherwise o is left to queue (the rest of its frame when the
  // kernel took a part), or fault says why the connection ends (out_mu_ held).
  bool writeDirect(Outgoing& o, std::string& fault) {
    uint8_t head[4];
    putHead(head, o.msg.size());
    iovec iov[2] = {{head, 4}, {o.msg.data(), o.msg.size()}};
    msghdr mh{};
    mh.msg_iov = iov;
    mh.msg_iovlen = 2;
    ssize_t k;
    do {
      k = ::sendmsg(fd_, &mh, MSG_DONTWAIT | MSG_NOSIGNAL);
    } while (k < 0 && errno == EINTR);
    if (k < 0) {
      if (errno != EAGAIN && errno != EWOULDBLOCK) fault = writeFailure(errno);
      return false;
    }
    const size_t sent = static_cast<size_t>(k);
    if (sent == 4 + o.msg.size()) return true;
    // The frame is begun: its rest goes before anything else, and is never dropped.
    Bytes rest(head + std::min<size_t>(sent, 4), head + 4);
    rest.insert(rest.end(), o.msg.begin() + static_cast<std::ptrdiff_t>(sent > 4 ? sent - 4 : 0), o.msg.end());
    o = Outgoing{std::move(rest), nullptr, nullptr, true, true, o.at};
    return false;
  }

  // Queues o and starts the writer (out_mu_ held); fault is set when the connection must end.
  base::Status enqueue(Outgoing o, std::string& fault) {
    const size_t c = cost(o.msg);
    if (o.reliable) {
      // Never dropped: an empty backlog takes a message of any size, a long one ends it.
      if (mustSend() > 0 && mustSend() + c > kMaxUnsentBytes) {
        fault = tooFar();
        return base::Error(kFullText);
      }
      unsentReliable_ += c;
    } else {
      unsentDroppable_++;
      unsentDroppableBytes_ += c;
    }
    out_.push_back(std::move(o));
    dropOldUnsent();
    if (carriedBytes_ > 0 && mustSend() > kMaxUnsentBytes) {
      fault = tooFar();
      return base::Ok();  // taken; what was dropped for it is what no longer fits
    }
    if (!startWriter()) {
      fault = "write: no thread to write with";
      return base::Error(kClosedText);
    }
    return base::Ok();
  }

  static std::string tooFar() {
    return base::Sprintf("write: more than %d bytes unsent, the peer reads too slowly", kMaxUnsentBytes);
  }

  // Bytes that must still be written: reliable messages and what dropped ones carry (out_mu_).
  size_t mustSend() const { return unsentReliable_ + carriedBytes_; }

  // An unreliable message still unsent is worthless once a newer one waits behind it: past a
  // count or a size the oldest of them goes, the newest always stays. One sent with a merge is
  // carried until the writer takes the newer one, which then takes in what it must not lose
  // (out_mu_ held).
  void dropOldUnsent() {
    while (unsentDroppable_ > 1 && (unsentDroppable_ > kMaxUnsentDroppable ||
                                    unsentDroppableBytes_ > kMaxUnsentDroppableBytes)) {
      auto oldest = std::find_if(out_.begin(), out_.end(), [](const Outgoing& o) { return !o.reliable; });
      unsentDroppable_--;
      unsentDroppableBytes_ -= cost(oldest->msg);
      if (oldest->merge != nullptr) {
        carriedBytes_ += cost(oldest->msg);
        carried_.push_back(Carried{std::move(oldest->msg), oldest->merge});
      }
      out_.erase(oldest);
    }
  }

  // Merges carried messages, oldest first, into target: each run of them sent with the same
  // merge into the message after it, the last run into target.
  static void fold(std::deque<Carried>& carried, Bytes& target) {
    std::vector<Bytes> run;
    for (size_t i = 0; i < carried.size();) {
      const MergeFn merge = carried[i].merge;
      for (; i < carried.size() && carried[i].merge == merge; i++) run.push_back(std::move(carried[i].msg));
      (void)merge(run, i < carried.size() ? carried[i].msg : target);
      run.clear();
    }
    carried.clear();
  }

  // While the socket is stalled: once more is carried than the queue itself may hold, it becomes
  // one carried message, so a long stall holds little more than the queue's bound (writer thread).
  void foldCarried() {
    std::deque<Carried> carried;
    {
      std::lock_guard<std::mutex> lock(out_mu_);
      if (done_ || carried_.size() < 2 ||
          (carried_.size() <= kMaxUnsentDroppable && carriedBytes_ <= kMaxUnsentDroppableBytes)) {
        return;
      }
      carried.swap(carried_);
      carriedBytes_ = 0;
    }
    Carried last = std::move(carried.back());
    carried.pop_back();
    fold(carried, last.msg);
    std::lock_guard<std::mutex> lock(out_mu_);
    if (done_) return;
    carriedBytes_ += cost(last.msg);
    carried_.push_front(std::move(last));  // older than what was dropped meanwhile
  }

  // The writer thread starts when a message must wait (out_mu_ held); false when it cannot.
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
    std::vector<frameBudget::waiter> wake;
    {
      std::lock_guard<std::mutex> lock(b.mu);
      if (want > bodyHeld_) {
        const size_t more = want - bodyHeld_;
        if (want > kFrameFirstStep && b.held + more > kMaxFrameBytesHeld) {
          b.waiting.push_back({this, id_});
          return false;
        }
        b.held += more;
      } else if (want < bodyHeld_) {
        b.held -= bodyHeld_ - want;
        wake.swap(b.waiting);
      }
      bodyHeld_ = want;
    }
    poller* p = poller::current();
    for (const frameBudget::waiter& w : wake) {
      if (p != nullptr) p->resume(w.conn, w.id);
    }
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
    {
      std::lock_guard<std::mutex> lock(mu_);
      if (closed_) return;
      receive(std::move(msg), droppable);
    }
    if (droppable) compactCarried();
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

  // Hands all of p to the socket. While the socket takes nothing, what was dropped meanwhile is
  // folded now and then; shutting the connection down ends the wait with an error.
  bool sendAll(const uint8_t* p, size_t n) {
    while (n > 0) {
      ssize_t k = ::send(fd_, p, n, MSG_NOSIGNAL | MSG_DONTWAIT);
      if (k > 0) {
        p += k;
        n -= static_cast<size_t>(k);
        continue;
      }
      if (k < 0 && errno == EINTR) continue;
      if (k < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
        pollfd pf{fd_, POLLOUT, 0};
        const int r = ::poll(&pf, 1, kFoldEveryMs);
        if (r == 0) foldCarried();
        if (r >= 0 || errno == EINTR) continue;
      }
      writeErr_ = k < 0 ? errno : EPIPE;
      return false;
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

  // The next message to write, with what was dropped for it merged in; false once shut down.
  bool take(Outgoing& o) {
    std::deque<Carried> carried;
    {
      std::unique_lock<std::mutex> lock(out_mu_);
      out_cv_.wait(lock, [this] { return done_ || !out_.empty(); });
      if (done_) return false;
      o = std::move(out_.front());
      out_.pop_front();
      if (o.reliable) {
        unsentReliable_ -= cost(o.msg);
      } else {
        unsentDroppable_--;
        unsentDroppableBytes_ -= cost(o.msg);
        // Every message dropped is older than every one still queued: the first unreliable one
        // taken after a drop is the one that replaces it.
        carried.swap(carried_);
        carriedBytes_ = 0;
      }
      if (!writing_) writing_ = o.at;
    }
    fold(carried, o.msg);
    return true;
  }

  void writeLoop() {
    // Named, so profiles and the host benchmark can tell the writers (which compress) apart.
    pthread_setname_np(pthread_self(), "tcp-writer");
    wbuf_.reserve(kBufSize);
    bool ok = true;
    Outgoing o;
    while (ok && take(o)) {
      const uint64_t flushed = flushes_;
      if (o.framed) {
        ok = write(o.msg.data(), o.msg.size());
      } else if (o.finish == nullptr || o.finish(o.msg)) {
        uint8_t head[4];
        putHead(head, o.msg.size());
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
    if (!ok) shutdown(writeFailure(writeErr_));
  }

  const int fd_;
  uint64_t id_ = 0;  // the poller's name for it; set once before it is first read
  // Guards inbox_, unreadCarried_, their counts, droppable_, mergeDropped_, waitingRoom_ and
  // closed_.
  std::mutex mu_;
  std::deque<Received> inbox_;
  size_t unreadDroppable_ = 0, unreadDroppableBytes_ = 0;
  size_t unread_ = 0, unreadBytes_ = 0;  // the other messages
  std::shared_ptr<const DroppableFn> droppable_;
  MergeFn mergeDropped_ = nullptr;  // takes a dropped unread message's due into the next
  // Dropped unread messages, oldest first, owed to the oldest droppable one unread; and how many
  // times TryRecv has taken them, so a merge of a copy knows whether it still stands for them.
  std::vector<Bytes> unreadCarried_;
  size_t unreadCarriedBytes_ = 0;
  uint64_t unreadCarriedTaken_ = 0;
  bool waitingRoom_ = false;  // not read until the inbox has room
  bool closed_ = false;
  std::string reason_;  // why it closed
  std::once_flag close_once_;

  std::mutex out_mu_;  // guards out_, carried_, their counts, writing_, writer_ and done_
  std::condition_variable out_cv_;
  std::deque<Outgoing> out_;
  // Dropped messages whose merge is owed to the oldest unreliable message queued, oldest first.
  std::deque<Carried> carried_;
  size_t unsentReliable_ = 0;  // bytes, with kMessageCost for each message
  size_t unsentDroppable_ = 0, unsentDroppableBytes_ = 0;
  size_t carriedBytes_ = 0;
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
    return c_->deliver(Bytes(msg.begin(), msg.end()), nullptr, nullptr, true);
  }
  base::Status SendUnreliable(std::span<const uint8_t> msg) override {
    return c_->deliver(Bytes(msg.begin(), msg.end()), nullptr, nullptr, false);
  }
  base::Status SendFinished(Delivery d, Bytes msg, FinishFn finish) override {
    return c_->deliver(std::move(msg), finish, nullptr, d == Delivery::Reliable);
  }
  base::Status SendReplaceable(Bytes msg, MergeFn merge) override {
    return c_->deliver(std::move(msg), nullptr, merge, false);
  }
  std::optional<Bytes> TryRecv() override { return c_->TryRecv(); }
  void SetDroppable(DroppableFn fn, MergeFn merge) override { c_->SetDroppable(std::move(fn), merge); }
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

}  // namespace transport
