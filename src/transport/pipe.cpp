/*
 * Links two connection ends through one shared core, so that a send on one end queues the message
 * at the other. With neither delay nor jitter it goes straight into the receiver's inbox;
 * otherwise it waits in delayQ with a due time until the receiver's own TryRecv finds that time
 * reached. Closing either end closes both.
 */
#include "transport/pipe.h"

#include <deque>
#include <mutex>
#include <vector>

namespace transport {
namespace {

using Clock = std::chrono::nanoseconds;
using Bytes = std::vector<uint8_t>;

struct Timed {
  Clock due;
  Bytes msg;
};

struct EndState {
  std::mutex mu;
  std::deque<Bytes> inbox;
  std::deque<Timed> delayQ;
  bool closed = false;
  const char* reason = "";
  // The due time last given to a message for this end. A new one is never due earlier: after 70
  // ms, a computed 45 ms becomes 70 ms. So delayQ stays sorted and TryRecv need check only its
  // front.
  Clock lastAt{0};
};

// What both ends share: the settings and, for the jitter, one random source.
struct PipeCore {
  int limit = 256;
  Clock delay{0};
  Clock jitter{0};
  std::function<Clock()> now;
  base::Rand* rng = nullptr;
  std::mutex rng_mu;
  EndState ends[2];
};

class loopEnd final : public Conn, public LocalConn {
 public:
  loopEnd(std::shared_ptr<PipeCore> core, int side) : core_(std::move(core)), side_(side) {}
  ~loopEnd() override { Close(); }

  bool Local() const override { return true; }

  void Close() override {
    {
      std::lock_guard<std::mutex> lock(self().mu);
      // The first reason stands: an end closed by its peer keeps that text when it is later closed
      // or destroyed itself.
      if (!self().closed) self().reason = kLocalCloseText;
      self().closed = true;
      self().inbox.clear();
      self().delayQ.clear();
    }
    std::lock_guard<std::mutex> lock(peer().mu);
    if (!peer().closed) peer().reason = kPeerClosedText;
    peer().closed = true;  // the peer keeps what it holds
  }

  bool IsClosed() override {
    std::lock_guard<std::mutex> lock(self().mu);
    return self().closed;
  }

  std::string CloseReason() override {
    std::lock_guard<std::mutex> lock(self().mu);
    return self().reason;
  }

  base::Status SendReliable(std::span<const uint8_t> msg) override {
    return deliver(Bytes(msg.begin(), msg.end()), true);
  }
  base::Status SendUnreliable(std::span<const uint8_t> msg) override {
    return deliver(Bytes(msg.begin(), msg.end()), false);
  }
  base::Status SendFinished(Delivery d, Bytes msg, FinishFn finish) override {
    // finish may change msg in place; when it returns false the message is dropped and the send
    // still counts as a success.
    if (finish != nullptr && !finish(msg)) return base::Ok();
    return deliver(std::move(msg), d == Delivery::Reliable);
  }

  std::optional<Bytes> TryRecv() override {
    EndState& me = self();
    std::lock_guard<std::mutex> lock(me.mu);
    if (!me.delayQ.empty()) {
      Clock now = core_->now();
      while (!me.delayQ.empty() && me.delayQ.front().due <= now) {
        me.inbox.push_back(std::move(me.delayQ.front().msg));
        me.delayQ.pop_front();
      }
    }
    if (me.inbox.empty()) return std::nullopt;
    Bytes msg = std::move(me.inbox.front());
    me.inbox.pop_front();
    return msg;
  }

 private:
  EndState& self() { return core_->ends[side_]; }
  EndState& peer() { return core_->ends[1 - side_]; }

  base::Status deliver(Bytes msg, bool reliable) {
    PipeCore& c = *core_;
    EndState& to = peer();
    std::lock_guard<std::mutex> lock(to.mu);
    if (to.closed) return base::Error(kClosedText);
    if (to.inbox.size() + to.delayQ.size() >= static_cast<size_t>(c.limit)) {
      return reliable ? base::Status(base::Error(kFullText)) : base::Ok();
    }
    if (c.delay.count() == 0 && c.jitter.count() == 0) {
      to.inbox.push_back(std::move(msg));
      return base::Ok();
    }
    Clock due = c.now() + c.delay;
    if (c.jitter.count() > 0 && c.rng != nullptr) {
      // Sends in opposite directions hold different end mutexes, so the shared generator needs a
      // lock of its own.
      std::lock_guard<std::mutex> rng_lock(c.rng_mu);
      int64_t j = c.jitter.count();
      // For a jitter of 30 the bound is 61, and taking 30 off turns a draw of 0 into -30 and 60
      // into +30.
      int64_t draw = c.rng->Intn(2 * j + 1);
      due += Clock(draw - j);
    }
    if (due < to.lastAt) due = to.lastAt;  // messages never overtake each other
    to.lastAt = due;
    to.delayQ.push_back(Timed{due, std::move(msg)});
    return base::Ok();
  }

  std::shared_ptr<PipeCore> core_;
  int side_;
};

}  // namespace

ConnPair NewPipeWith(PipeOptions o) {
  auto core = std::make_shared<PipeCore>();
  core->limit = o.limit <= 0 ? 256 : o.limit;
  core->delay = o.delay;
  core->jitter = o.jitter;
  core->rng = o.rng;
  core->now = std::move(o.clock);
  if (!core->now) {
    auto start = std::chrono::steady_clock::now();
    core->now = [start] {
      return std::chrono::duration_cast<Clock>(std::chrono::steady_clock::now() - start);
    };
  }
  // Each end shares ownership of the core, so one can still reach the other's state after the
  // other is destroyed.
  return {std::make_unique<loopEnd>(core, 0), std::make_unique<loopEnd>(core, 1)};
}

ConnPair NewPipe() { return NewPipeWith(PipeOptions{}); }

}  // namespace transport
