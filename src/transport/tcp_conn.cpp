// The TCP connection: read by the process's poller, written by the process's writers once a
// message has to wait for the socket.
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <deque>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "base/format.h"
#include "transport/pace.h"
#include "transport/poller.h"
#include "transport/round_trip.h"
#include "transport/tcp.h"
#include "transport/writers.h"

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
// Queued messages go to the socket in batches of about this much, so a burst leaves in few
// writes.
constexpr size_t kWriteBatch = 64u << 10;
// What one connection may write in one turn of a writer before the others get theirs.
constexpr size_t kWriteTurn = 256u << 10;
// A peer whose system acknowledged nothing for this long while bytes wait for it has stopped
// reading: it is not shown anything late, it is shown nothing.
constexpr std::chrono::seconds kTakesNothingFor{1};
// A peer is behind by its own link only while its socket holds messages back: one whose socket
// has taken everything for this long is shown the arena late because this process's writers
// are (a busy machine), and that is not the peer's to answer for.
constexpr std::chrono::seconds kHeldByTheSocketWithin{1};
// Messages in the kernel whose delivery is followed one by one; past them the newest stands for
// those after it.
constexpr size_t kMaxMarks = 256;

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

void boundSendBuffer(int fd) {
  int n = static_cast<int>(kSendBuffer);
  (void)setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &n, sizeof n);  // the system's own bound otherwise
}

// False where the socket cannot bound what its kernel holds unsent (not TCP).
bool boundUnsent(int fd) {
  int n = kUnsentLowWater;
  return setsockopt(fd, IPPROTO_TCP, TCP_NOTSENT_LOWAT, &n, sizeof n) == 0;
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

class tcpConn final : public pollee, public writee, public std::enable_shared_from_this<tcpConn> {
 public:
  tcpConn(int fd, FrameBounds reads) : fd_(fd), reads_(reads) {}
  // The last of the owner, the poller and a turn of reading lets go: nothing can use the
  // descriptor any more, so it cannot be a reused one.
  ~tcpConn() override { ::close(fd_); }

  // Registers with the poller; a connection that cannot be read is closed at once.
  void start() {
    setNoDelay(fd_);
    boundSendBuffer(fd_);
    paced_ = boundUnsent(fd_);
    started_ = Clock::now();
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

  // Takes the oldest message, with what was dropped for it (see receive). Nothing is merged or
  // decoded here or on the reading thread: the receiver does what it must with them.
  std::optional<Bytes> TryRecvCarried(std::vector<Bytes>& carried) {
    carried.clear();
    bool resume = false;
    std::optional<Bytes> out;
    {
      std::lock_guard<std::mutex> lock(mu_);
      if (inbox_.empty()) return std::nullopt;
      Received r = std::move(inbox_.front());
      inbox_.pop_front();
      firstUnchecked_ = false;
      if (r.droppable) {
        uncount(r.msg);
        // What is carried is owed to the oldest droppable one, which this is.
        carried.swap(unreadCarried_);
        unreadCarriedBytes_ = 0;
      } else {
        unread_--;
        unreadBytes_ -= r.msg.size();
      }
      resume = waitingRoom_ && !inboxFull();
      if (resume) waitingRoom_ = false;
      out = std::move(r.msg);
    }
    // Frames may wait in the read buffer already, where the socket's readiness never tells.
    if (resume) turnSoon();
    return out;
  }

  // As TryRecvCarried, with what was dropped merged in here, on the receiver's thread.
  std::optional<Bytes> TryRecv() {
    std::vector<Bytes> carried;
    std::optional<Bytes> out = TryRecvCarried(carried);
    MergeFn merge;
    {
      std::lock_guard<std::mutex> lock(mu_);
      merge = mergeDropped_;
    }
    if (out && !carried.empty() && merge != nullptr) (void)merge(carried, *out);
    return out;
  }

  void SetDroppable(DroppableFn fn, MergeFn merge) {
    std::lock_guard<std::mutex> lock(mu_);
    droppable_ = fn ? std::make_shared<const DroppableFn>(std::move(fn)) : nullptr;
    mergeDropped_ = merge;
  }

  void SetFirstCheck(FirstFn fn) {
    {
      std::lock_guard<std::mutex> lock(mu_);
      firstFn_ = fn;
      if (!firstUnchecked_ || fn == nullptr) return;
      firstUnchecked_ = false;
      if (fn(inbox_.front().msg)) return;
      refuseFirst();
    }
    shutdown(kFirstRefusedText);
  }

  base::Status deliver(Bytes msg, FinishFn finish, MergeFn merge, Due due, bool reliable, SpliceFn splice = nullptr,
                       Due layout = nullptr) {
    std::string fault;  // why the connection shuts down, when it must
    base::Status st = base::Ok();
    {
      std::lock_guard<std::mutex> lock(out_mu_);
      if (done_) return base::Error(kClosedText);
      if (out_.size() >= kSendQueue) {
        return reliable ? base::Status(base::Error(kFullText)) : base::Ok();
      }
      Outgoing o{std::move(msg), finish, reliable ? nullptr : merge, reliable ? nullptr : std::move(due),
                 reliable, false, Clock::now(), reliable ? nullptr : splice, reliable ? nullptr : std::move(layout)};
      // An unreliable one goes straight to the socket only while its link holds less than it
      // drains in a moment: beyond, it waits in the queue, where a newer one replaces it (a
      // client's inputs on a thin uplink), not in the network's.
      if (!written_ && finish == nullptr && o.msg.size() <= kBufSize && (reliable || !paced_ || !linkFull(0)) &&
          writeDirect(o, fault)) {
        return base::Ok();
      }
      if (fault.empty()) st = enqueue(std::move(o), fault);
    }
    if (!fault.empty()) shutdown(fault);
    return st;
  }

  // When the oldest message the peer has not yet taken in was queued: in the kernel, being
  // written, or still queued here (out_mu_ held, settled).
  std::optional<Clock::time_point> oldestWaiting() const {
    if (!inKernel_.empty()) return inKernel_.front().at;
    if (writing_) return writing_;
    if (!out_.empty()) return out_.front().at;
    return std::nullopt;
  }

  std::chrono::nanoseconds SendBehind() {
    std::lock_guard<std::mutex> lock(out_mu_);
    settle();
    const std::optional<Clock::time_point> oldest = oldestWaiting();
    if (!oldest) return std::chrono::nanoseconds(0);
    // Counted from the peer's last progress: a long message (a big map's join answer) that its
    // system acknowledges steadily is being read, however long it has waited whole.
    noteAcked();
    return Clock::now() - std::max(*oldest, tookAt_);
  }

  std::chrono::nanoseconds ShownBehind() {
    Clock::time_point since;
    {
      std::lock_guard<std::mutex> lock(out_mu_);
      if (!paced_) return std::chrono::nanoseconds(0);
      settle();
      if (inKernel_.empty() && out_.empty() && !writing_) return std::chrono::nanoseconds(0);
      // One that takes nothing in has stopped, not fallen behind: SendBehind's to tell.
      if (!inKernel_.empty() && Clock::now() - tookAt_ > kTakesNothingFor) return std::chrono::nanoseconds(0);
      if (!heldAt_ || Clock::now() - *heldAt_ > kHeldByTheSocketWithin) return std::chrono::nanoseconds(0);
      since = shown_.value_or(started_);
    }
    std::chrono::nanoseconds behind = Clock::now() - since;
    // The peer had it half a round trip before its acknowledgement came back.
    tcp_info ti{};
    socklen_t len = sizeof ti;
    if (getsockopt(fd_, IPPROTO_TCP, TCP_INFO, &ti, &len) == 0) behind -= std::chrono::microseconds(ti.tcpi_rtt / 2);
    return std::max(behind, std::chrono::nanoseconds(0));
  }

  std::chrono::nanoseconds QueuedFor() {
    const std::chrono::microseconds minRtt = ShortestRoundTrip(fd_);
    std::lock_guard<std::mutex> lock(out_mu_);
    if (!paced_) return std::chrono::nanoseconds(0);
    settle();
    const std::optional<Clock::time_point> oldest = oldestWaiting();
    if (!oldest) return std::chrono::nanoseconds(0);
    return std::max<std::chrono::nanoseconds>(Clock::now() - *oldest - minRtt, std::chrono::nanoseconds(0));
  }

  Arrived Arrival() const {
    Arrived a;
    // The reader may begin a frame between the loads: read again until the frame's start is
    // the same on both sides of them, so a frame's length and count are never another's.
    for (int tries = 0; tries < 8; tries++) {
      const int64_t began = frameAt_.load(std::memory_order_acquire);
      a.FrameLen = frameLen_.load(std::memory_order_acquire);
      a.FrameHave = std::min(frameHave_.load(std::memory_order_acquire), a.FrameLen);
      a.Bytes = received_.load(std::memory_order_acquire);
      a.At = Clock::time_point(Clock::duration(lastRead_.load(std::memory_order_acquire)));
      a.FrameAt = Clock::time_point(Clock::duration(began));
      if (frameAt_.load(std::memory_order_acquire) == began) break;
    }
    return a;
  }

  Taken TakenIn() {
    std::lock_guard<std::mutex> lock(out_mu_);
    if (!paced_) return {};
    // settle() looks at the kernel only while marks wait for their acknowledgement.
    if (inKernel_.empty()) {
      (void)noteAcked();
    } else {
      settle();
    }
    return {acked_, shownCount_};
  }

  bool ReliableTaken() {
    std::lock_guard<std::mutex> lock(out_mu_);
    if (done_ || !paced_ || unsentReliable_ > 0 || reliableBatched_ > 0) return false;
    int held = 0;
    if (::ioctl(fd_, TIOCOUTQ, &held) != 0 || held < 0) return false;
    return handedTotal_ - std::min<uint64_t>(handedTotal_, static_cast<uint64_t>(held)) >= reliableEnd_;
  }

  // At most once, from whichever of the poller, the writer and the owner comes first. Sends
  // fail before the connection reads as closed, and it reads as closed before the peer can see
  // the close; shutting the socket down makes it writable, which ends a writer's wait for it.
  void shutdown(std::string reason) {
    std::call_once(close_once_, [&] {
      {
        std::lock_guard<std::mutex> lock(out_mu_);
        done_ = true;
        out_.clear();  // Close does not wait for the queue
        carried_.clear();
        inKernel_.clear();
        unsentReliable_ = unsentDroppable_ = unsentDroppableBytes_ = carriedBytes_ = 0;
      }
      {
        std::lock_guard<std::mutex> lock(mu_);
        closed_ = true;
        reason_ = std::move(reason);
      }
      ::shutdown(fd_, SHUT_RDWR);
      // Only the poller of this process holds it; a child made by fork holds its parent's
      // connections on none.
      if (poller* p = poller::current()) p->retire(this, id_);
    });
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
          if (!holdBody(more)) {  // read again once budget is freed
            if (!heldSince_) heldSince_ = Clock::now();
            return;
          }
          // The wait for budget was this side's: the frame is judged as if it had begun later.
          if (heldSince_) {
            frameAt_.fetch_add((Clock::now() - *heldSince_).count(), std::memory_order_release);
            heldSince_.reset();
          }
          body_.reserve(more);
        }
        want = std::min(bodyHeld_ - have, kFrameFirstStep);
        body_.resize(have + want);
        dst = body_.data() + have;
      }
      const long got = fill(dst, want);
      if (inBody_) {
        body_.resize(body_.size() - want + static_cast<size_t>(std::max(got, 0L)));
        frameHave_.store(body_.size(), std::memory_order_relaxed);
      }
      if (got < 0) {
        shutdown(readFailure(inBody_ || headHave_ > 0));
        return;
      }
      if (got == 0) break;  // nothing more for now
      taken += static_cast<size_t>(got);
      if (inBody_) {
        if (body_.size() == bodyLen_) frameDone();
      } else {
        if (headHave_ == 0) frameAt_.store(Clock::now().time_since_epoch().count(), std::memory_order_release);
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
    Due due;                  // with merge: what it carries when dropped, when not itself
    bool reliable = false;
    bool framed = false;  // msg is the rest of a frame begun on the socket: written as it is
    Clock::time_point at;  // when it was queued
    SpliceFn splice = nullptr;  // with layout: what takes dropped ones in without decoding it
    Due layout;
  };

  // What an unsent unreliable message dropped for a newer one must not lose (its due, or its own
  // bytes), whose merge still has to run.
  struct Carried {
    Due msg;
    MergeFn merge = nullptr;
  };

  static size_t cost(const Bytes& msg) { return msg.size() + kMessageCost; }

  void turnSoon() {
    if (poller* p = poller::current()) p->resume(this, id_);
  }

  // mu_ held.
  bool inboxFull() const {
    return unread_ >= kMaxUnread || unreadBytes_ >= kMaxUnreadBytes || unreadCarriedBytes_ > kMaxCarriedUnreadBytes;
  }

  void uncount(const Bytes& msg) {
    unreadDroppable_--;
    unreadDroppableBytes_ -= msg.size();
  }

  // Before each frame: false (and not armed) while the inbox is full or once shut down.
  bool roomForMore() {
    std::lock_guard<std::mutex> lock(mu_);
    if (closed_ || firstRefused_) return false;
    waitingRoom_ = inboxFull();
    return !waitingRoom_;
  }

  // Queues a received message (mu_ held); while too many droppable ones wait, the oldest of them
  // goes, so a game that falls behind reads the newest instead of an ever longer backlog. With a
  // merge, what one must not lose, however large, is carried, unread and undecoded, to the next
  // droppable one, which is always there behind it, and handed to the receiver with it: past
  // kMaxCarriedUnreadBytes of them the connection reads no further until then.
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
      if (oldest == inbox_.begin()) firstUnchecked_ = false;
      if (mergeDropped_ != nullptr) {
        unreadCarriedBytes_ += oldest->msg.size();
        unreadCarried_.push_back(std::move(oldest->msg));
      }
      inbox_.erase(oldest);
    }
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
    handedTotal_ += sent;
    if (sent == 4 + o.msg.size()) {
      mark(handedTotal_, o.at, !o.reliable);
      return true;
    }
    // The frame is begun: its rest goes before anything else, and is never dropped.
    Bytes rest(head + std::min<size_t>(sent, 4), head + 4);
    rest.insert(rest.end(), o.msg.begin() + static_cast<std::ptrdiff_t>(sent > 4 ? sent - 4 : 0), o.msg.end());
    o = Outgoing{std::move(rest), nullptr, nullptr, nullptr, true, true, o.at, nullptr, nullptr};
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
  // count or a size the oldest of them goes, the newest always stays. What one sent with a merge
  // must not lose is carried until the writer takes the newer one, which then takes it in; nothing
  // is merged before, so a stall costs a reference a message, not a decode (out_mu_ held).
  void dropOldUnsent() {
    while (unsentDroppable_ > 1 && (unsentDroppable_ > kMaxUnsentDroppable ||
                                    unsentDroppableBytes_ > kMaxUnsentDroppableBytes)) {
      dropUnsent(std::find_if(out_.begin(), out_.end(), [](const Outgoing& o) { return !o.reliable; }));
    }
  }

  // Held behind the kernel's unsent bytes, unreliable messages are worth only the newest: those
  // queued well before it go (out_mu_ held).
  void dropHeld() {
    auto newest = std::find_if(out_.rbegin(), out_.rend(), [](const Outgoing& o) { return !o.reliable; });
    if (newest == out_.rend()) return;
    const Clock::time_point before = newest->at - kHeldReplacedAfter;
    for (auto it = out_.begin(); it != out_.end();) {
      it = !it->reliable && it->at < before ? dropUnsent(it) : std::next(it);
    }
  }

  // Drops an unsent unreliable message, carrying what it must not lose (out_mu_ held); what
  // follows it.
  std::deque<Outgoing>::iterator dropUnsent(std::deque<Outgoing>::iterator it) {
    unsentDroppable_--;
    unsentDroppableBytes_ -= cost(it->msg);
    if (it->merge != nullptr) {
      Due due = it->due ? std::move(it->due) : std::make_shared<const Bytes>(std::move(it->msg));
      if (!due->empty()) {
        carriedBytes_ += cost(*due);
        carried_.push_back(Carried{std::move(due), it->merge});
      }
    }
    return out_.erase(it);
  }

  // Whether the link holds enough in flight that an unreliable message waits (out_mu_ held):
  // batched bytes are in flight too, as good as handed. Where the socket cannot tell, never.
  bool linkFull(size_t batched) {
    const Clock::time_point now = Clock::now();
    if (!pace_.look(fd_, now)) return false;
    if (!pace_.holds(batched, now)) return false;
    pacedUntil_ = pace_.again();
    return true;
  }

  // Whether the kernel takes more now by the unsent bound: an unreliable message waits in the
  // queue while it does not. An error reads as writable: the write then tells.
  bool writable() const {
    pollfd pf{fd_, POLLOUT, 0};
    int n;
    do {
      n = ::poll(&pf, 1, 0);
    } while (n < 0 && errno == EINTR);
    return n != 0;
  }

  // Notes that the kernel took a message whole, its last byte at handed-stream offset end
  // (out_mu_ held). Marks of one moment are one: a flood of tiny messages holds a mark a ms.
  // Where nobody asks how far behind the peer is (a client's connection), the marks are let go
  // as they pile up, and a peer that acknowledges nothing makes the newest one stand for more.
  void mark(uint64_t end, Clock::time_point at, bool shows) {
    if (!shows) {
      reliableEnd_ = end;
      if (reliableBatched_ > 0) reliableBatched_--;
    }
    if (!paced_) return;
    if (inKernel_.size() >= kMaxMarks) settle();
    if (inKernel_.empty()) tookAt_ = Clock::now();  // nothing was waiting to be taken in
    if (inKernel_.size() >= kMaxMarks ||
        (!inKernel_.empty() && inKernel_.back().shows == shows &&
         at - inKernel_.back().at < std::chrono::milliseconds(1))) {
      inKernel_.back().end = end;
      inKernel_.back().shows |= shows;
      return;
    }
    inKernel_.push_back({end, at, shows});
  }

  // Lets go of the marks of what the peer's system has acknowledged (out_mu_ held): the kernel
  // counts what it holds unacknowledged, all handed after what it no longer holds. A count read
  // while a write is noted late only holds the marks a little longer.
  void settle() {
    if (inKernel_.empty() || !noteAcked()) return;
    while (!inKernel_.empty() && inKernel_.front().end <= acked_) {
      if (inKernel_.front().shows) {
        shown_ = inKernel_.front().at;
        shownCount_++;
      }
      inKernel_.pop_front();
    }
  }

  // Notes how much the peer's system has acknowledged, and when that last grew (out_mu_ held):
  // at the latest since the look before, which is the time taken, so that a first look after a
  // long while does not make old progress new. False when the kernel does not tell.
  bool noteAcked() {
    int held = 0;
    if (::ioctl(fd_, TIOCOUTQ, &held) != 0 || held < 0) return false;
    const uint64_t acked = handedTotal_ - std::min<uint64_t>(handedTotal_, static_cast<uint64_t>(held));
    const Clock::time_point looked = std::exchange(lookedAt_, Clock::now());
    if (acked > acked_) {
      acked_ = acked;
      tookAt_ = std::max(tookAt_, looked);
    }
    return true;
  }

  // Merges carried messages, oldest first, into target: each run of them sent with the same
  // merge into the message after it, the last run into target.
  static void fold(std::deque<Carried>& carried, Outgoing& target) {
    std::vector<Bytes> run;
    for (size_t i = 0; i < carried.size();) {
      const MergeFn merge = carried[i].merge;
      for (; i < carried.size() && carried[i].merge == merge; i++) run.push_back(*carried[i].msg);
      if (i == carried.size()) {
        // Spliced when the target's sender laid it out for that, and the run is of its kind.
        const bool spliced = target.splice != nullptr && target.layout && merge == target.merge &&
                             target.splice(run, *target.layout, target.msg);
        if (!spliced) (void)merge(run, target.msg);
      } else {
        Bytes next = *carried[i].msg;
        if (merge(run, next)) carried[i].msg = std::make_shared<const Bytes>(std::move(next));
      }
      run.clear();
    }
    carried.clear();
  }

  // The writers give the connection a turn when a message must wait (out_mu_ held); false when
  // no thread can write it.
  bool startWriter() {
    if (turn_) return true;
    writers* w = writers::get();
    if (w == nullptr || !w->schedule(shared_from_this())) return false;
    turn_ = written_ = true;
    return true;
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

  // The 4-byte header is in: false (shut down, nothing of the body taken) for a length outside 1
  // to this frame's bound, the peer's first or a later one's.
  bool frameStart() {
    const uint32_t n = (uint32_t{head_[0]} << 24) | (uint32_t{head_[1]} << 16) |
                       (uint32_t{head_[2]} << 8) | head_[3];
    const uint32_t most = framed_ ? reads_.Later : reads_.First;
    framed_ = true;
    if (n == 0 || n > most) {
      shutdown(base::Sprintf("frame of %d bytes (want 1 to %d)", n, most));
      return false;
    }
    inBody_ = true;
    bodyLen_ = n;
    frameHave_.store(0, std::memory_order_relaxed);
    frameLen_.store(n, std::memory_order_relaxed);
    return true;
  }

  // A whole body is in: it goes to the inbox.
  void frameDone() {
    (void)holdBody(0);  // a whole message is the inbox's to count
    Bytes msg = std::move(body_);
    body_ = Bytes();
    inBody_ = false;
    headHave_ = 0;
    frameLen_.store(0, std::memory_order_relaxed);
    frameHave_.store(0, std::memory_order_relaxed);
    frameAt_.store(0, std::memory_order_release);
    std::shared_ptr<const DroppableFn> sorter;
    {
      std::lock_guard<std::mutex> lock(mu_);
      sorter = droppable_;
    }
    // Sorted outside the lock: the game thread's receiving never waits on it.
    const bool droppable = sorter != nullptr && (*sorter)(msg);
    bool refused = false;
    {
      std::lock_guard<std::mutex> lock(mu_);
      if (closed_ || firstRefused_) return;
      const bool first = !sawFirst_;
      sawFirst_ = true;
      // Checked under the lock, so that a check set meanwhile sees it either here or in the
      // inbox; only the first message, once, and before the receiver can want it.
      refused = first && firstFn_ != nullptr && !firstFn_(msg);
      if (refused) {
        refuseFirst();
      } else {
        receive(std::move(msg), droppable);
        if (first && firstFn_ == nullptr) firstUnchecked_ = true;
      }
    }
    if (refused) shutdown(kFirstRefusedText);
  }

  // The first message is refused (mu_ held): nothing of this peer's is ever received, and
  // nothing more is read while the shutdown comes.
  void refuseFirst() {
    firstRefused_ = true;
    inbox_.clear();
    unreadCarried_.clear();
    unread_ = unreadBytes_ = unreadDroppable_ = unreadDroppableBytes_ = unreadCarriedBytes_ = 0;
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
      received_.fetch_add(static_cast<uint64_t>(got), std::memory_order_relaxed);
      lastRead_.store(Clock::now().time_since_epoch().count(), std::memory_order_relaxed);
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

  // A writer's turn: hands the socket what it takes of the batch being written, taking the next
  // batch from the queue as each is done, until the socket takes no more or the turn is over.
  turn writeTurn() override {
    size_t written = 0;
    for (;;) {
      if (wpos_ == wbuf_.size()) {
        if (std::optional<turn> t = refill()) return *t;
      }
      const ssize_t k = ::send(fd_, wbuf_.data() + wpos_, wbuf_.size() - wpos_, MSG_NOSIGNAL | MSG_DONTWAIT);
      if (k < 0 && errno == EINTR) continue;
      if (k < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return turn::blocked;
      if (k <= 0) {
        shutdown(writeFailure(k < 0 ? errno : EPIPE));
        return turn::done;
      }
      wpos_ += static_cast<size_t>(k);
      written += static_cast<size_t>(k);
      handed();
      if (written >= kWriteTurn) return turn::more;
    }
  }

  int writeFd() const override { return fd_; }
  // Only the writer's turn sets it, before it gives the turn back as paced.
  Clock::time_point pacedUntil() const override { return pacedUntil_; }
  void writeFailed(std::string why) override { shutdown(std::move(why)); }

  // The next batch: queued messages, each with what was dropped for it merged in, until the
  // queue is empty or the batch full. Idle (the turn given back) when nothing was queued, done
  // once shut down; nothing while there is a batch to write (writer's turn only).
  std::optional<turn> refill() {
    wbuf_.clear();
    wpos_ = 0;
    batchBase_ = handedTotal_;  // only this turn changes it now
    while (wbuf_.size() < kWriteBatch) {
      Outgoing o;
      // Once take gives the turn back, another writer may have it: nothing here is touched after.
      const bool batchEmpty = wbuf_.empty();
      if (std::optional<turn> t = take(o, wbuf_.size())) {
        return *t == turn::idle && !batchEmpty ? std::nullopt : t;
      }
      if (o.framed) {
        wbuf_.insert(wbuf_.end(), o.msg.begin(), o.msg.end());
      } else if (o.finish == nullptr || o.finish(o.msg)) {
        uint8_t head[4];
        putHead(head, o.msg.size());
        wbuf_.insert(wbuf_.end(), head, head + 4);
        wbuf_.insert(wbuf_.end(), o.msg.begin(), o.msg.end());
      }
      ends_.push_back({wbuf_.size(), o.at, !o.reliable});
    }
    return std::nullopt;
  }

  // The bytes of the messages in the batch that the socket has now taken whole are gone from
  // how long the oldest waits (writer's turn only).
  void handed() {
    std::lock_guard<std::mutex> lock(out_mu_);
    while (!ends_.empty() && ends_.front().end <= wpos_) {
      mark(batchBase_ + ends_.front().end, ends_.front().at, ends_.front().shows);
      ends_.pop_front();
    }
    handedTotal_ = batchBase_ + wpos_;
    if (ends_.empty()) {
      writing_.reset();
    } else {
      writing_ = ends_.front().at;
    }
  }

  // The next queued message, with what was dropped for it merged in (once, as it leaves); idle
  // when the queue is empty, the turn given back when the batch is empty too; done once shut down.
  std::optional<turn> take(Outgoing& o, size_t batched) {
    const bool batchEmpty = batched == 0;
    std::deque<Carried> carried;
    {
      std::lock_guard<std::mutex> lock(out_mu_);
      if (done_) return turn::done;
      if (out_.empty()) {
        if (batchEmpty) {
          if (wbuf_.capacity() > 4 * kWriteBatch) wbuf_ = Bytes();  // what a large message left
          ends_.clear();  // of messages whose finish dropped them
          reliableBatched_ = 0;
          writing_.reset();
          turn_ = false;
        }
        return turn::idle;
      }
      auto next = out_.begin();
      if (paced_ && !next->reliable) {
        // Behind more than the kernel would hold unsent (a join's answer, say), it would wait in
        // the batch as long.
        const bool full = batched > static_cast<size_t>(kUnsentLowWater) || !writable();
        // The link holds what it drains in a moment: a newer one would wait behind this one in
        // the network's queue, so this one waits here, where the newer one replaces it.
        const bool flying = !full && linkFull(batched);
        if (full || flying) {
          // Unreliable ones wait here, reliable ones behind them go on, in their order.
          next = std::find_if(out_.begin(), out_.end(), [](const Outgoing& m) { return m.reliable; });
          if (next == out_.end()) {
            held_ = true;
            heldAt_ = Clock::now();
            if (!batchEmpty) return turn::idle;  // the batch is written first
            return full ? turn::blocked : turn::paced;
          }
        } else if (held_) {
          held_ = false;
          dropHeld();
          next = out_.begin();
        }
      }
      o = std::move(*next);
      out_.erase(next);
      if (o.reliable) {
        unsentReliable_ -= cost(o.msg);
        reliableBatched_++;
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
    if (!carried.empty()) fold(carried, o);
    return std::nullopt;
  }


  const int fd_;
  const FrameBounds reads_;  // what the peer's frames may be
  uint64_t id_ = 0;  // the poller's name for it; set once before it is first read
  // Guards inbox_, unreadCarried_, their counts, droppable_, mergeDropped_, the first* fields,
  // waitingRoom_ and closed_.
  std::mutex mu_;
  std::deque<Received> inbox_;
  size_t unreadDroppable_ = 0, unreadDroppableBytes_ = 0;
  size_t unread_ = 0, unreadBytes_ = 0;  // the other messages
  std::shared_ptr<const DroppableFn> droppable_;
  MergeFn mergeDropped_ = nullptr;  // set: dropped unread messages are carried (see receive)
  FirstFn firstFn_ = nullptr;       // checks the peer's first message
  bool sawFirst_ = false;           // its first message has come
  bool firstUnchecked_ = false;     // it came before the check and waits first in the inbox
  bool firstRefused_ = false;       // the check refused it
  // Dropped unread messages, oldest first, owed to the oldest droppable one unread.
  std::vector<Bytes> unreadCarried_;
  size_t unreadCarriedBytes_ = 0;
  bool waitingRoom_ = false;  // not read until the inbox has room
  bool closed_ = false;
  std::string reason_;  // why it closed
  std::once_flag close_once_;

  // Guards out_, carried_, their counts, writing_, turn_, done_, held_, the marks and what
  // they count.
  std::mutex out_mu_;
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
  // An unreliable message waits for the kernel's unsent bytes to drain: when it can go, the
  // newest of them goes.
  bool held_ = false;
  std::optional<Clock::time_point> heldAt_;  // when the socket (or its link) last held one back
  pace pace_;                     // what the link drains, and what it holds
  Clock::time_point pacedUntil_;  // when one held back for its link looks again
  // Set before the first write: the kernel bounds what it holds unsent and counts what it holds
  // unacknowledged, so messages can be held back and their delivery followed (TCP).
  bool paced_ = false;
  Clock::time_point started_;
  // Bytes handed to the kernel so far, and where each message handed whole ends in that count,
  // oldest first, until the peer's system acknowledges it.
  struct sentMark {
    uint64_t end;
    Clock::time_point at;  // when it was queued
    bool shows;            // unreliable: what the peer is shown
  };
  uint64_t handedTotal_ = 0;
  // Where the last reliable message handed to the kernel ends in that count, and how many the
  // writer took that it has not handed whole.
  uint64_t reliableEnd_ = 0;
  size_t reliableBatched_ = 0;
  std::deque<sentMark> inKernel_;
  uint64_t acked_ = 0;          // of those, the most the peer's system was seen to acknowledge
  Clock::time_point tookAt_;    // when it last took some in, or was first given some to take
  Clock::time_point lookedAt_;  // when what it acknowledged was last looked at
  // When the newest unreliable message that the peer's system acknowledged was queued.
  std::optional<Clock::time_point> shown_;
  uint64_t shownCount_ = 0;  // unreliable messages' marks acknowledged so far
  // With the writers (queued for a turn, in one, or waiting for the socket): only then may the
  // queue or the batch hold anything.
  bool turn_ = false;
  // Once it has had a turn, every message goes through the writers: the sender's thread (the
  // host's tick) then spends no system call on it, and a burst leaves in one write.
  bool written_ = false;

  // Poller thread only.
  uint8_t rbuf_[kBufSize];
  // What Arrival answers: bytes read from the socket, when the last of them were (the steady
  // clock's count), and the frame arriving.
  std::atomic<uint64_t> received_{0};
  std::atomic<int64_t> lastRead_{0};
  std::atomic<uint64_t> frameLen_{0}, frameHave_{0};
  std::atomic<int64_t> frameAt_{0};  // the steady clock's count; 0 between frames
  std::optional<Clock::time_point> heldSince_;  // reading the frame waits for budget since
  size_t rpos_ = 0, rlen_ = 0;
  int readErr_ = 0;
  uint8_t head_[4];
  size_t headHave_ = 0;
  bool framed_ = false;  // a frame's header has come: the next is a later one
  bool inBody_ = false;
  size_t bodyLen_ = 0;
  Bytes body_;
  size_t bodyHeld_ = 0;  // this connection's share of the budget (changed under budget().mu)
  // The writer's turn only: the batch being written, how much of it the socket took, and where
  // each of its messages ends, with when it was queued.
  Bytes wbuf_;
  size_t wpos_ = 0;
  uint64_t batchBase_ = 0;  // handedTotal_ when the batch began
  struct batchEnd {
    size_t end;
    Clock::time_point at;
    bool shows;
  };
  std::deque<batchEnd> ends_;
};

// What the owner holds: the connection itself is shared with the poller and the writers, and
// outlives this handle until they are done with it.
class tcpHandle final : public Conn {
 public:
  explicit tcpHandle(std::shared_ptr<tcpConn> c) : c_(std::move(c)) {}
  ~tcpHandle() override { c_->shutdown(kLocalCloseText); }

  void Close() override { c_->shutdown(kLocalCloseText); }
  bool IsClosed() override { return c_->IsClosed(); }
  std::string CloseReason() override { return c_->CloseReason(); }
  base::Status SendReliable(std::span<const uint8_t> msg) override {
    return c_->deliver(Bytes(msg.begin(), msg.end()), nullptr, nullptr, nullptr, true);
  }
  base::Status SendUnreliable(std::span<const uint8_t> msg) override {
    return c_->deliver(Bytes(msg.begin(), msg.end()), nullptr, nullptr, nullptr, false);
  }
  base::Status SendFinished(Delivery d, Bytes msg, FinishFn finish) override {
    return c_->deliver(std::move(msg), finish, nullptr, nullptr, d == Delivery::Reliable);
  }
  base::Status SendReplaceable(Bytes msg, MergeFn merge, Due due) override {
    return c_->deliver(std::move(msg), nullptr, merge, std::move(due), false);
  }
  base::Status SendSpliced(Bytes msg, MergeFn merge, Due due, SpliceFn splice, Due layout) override {
    return c_->deliver(std::move(msg), nullptr, merge, std::move(due), false, splice, std::move(layout));
  }
  std::optional<Bytes> TryRecv() override { return c_->TryRecv(); }
  std::optional<Bytes> TryRecvCarried(std::vector<Bytes>& carried) override { return c_->TryRecvCarried(carried); }
  void SetDroppable(DroppableFn fn, MergeFn merge) override { c_->SetDroppable(std::move(fn), merge); }
  void SetFirstCheck(FirstFn fn) override { c_->SetFirstCheck(fn); }
  std::chrono::nanoseconds SendBehind() override { return c_->SendBehind(); }
  std::chrono::nanoseconds ShownBehind() override { return c_->ShownBehind(); }
  std::chrono::nanoseconds QueuedFor() override { return c_->QueuedFor(); }
  bool ReliableTaken() override { return c_->ReliableTaken(); }
  Arrived Arrival() override { return c_->Arrival(); }
  Taken TakenIn() override { return c_->TakenIn(); }

 private:
  std::shared_ptr<tcpConn> c_;
};

}  // namespace

std::unique_ptr<Conn> newTCPConn(int fd, FrameBounds reads) {
  auto c = std::make_shared<tcpConn>(fd, reads);
  c->start();
  return std::make_unique<tcpHandle>(std::move(c));
}

size_t FrameBytesHeld() {
  std::lock_guard<std::mutex> lock(budget().mu);
  return budget().held;
}

}  // namespace transport
