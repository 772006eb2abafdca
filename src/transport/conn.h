// A connection carries whole messages both ways: sends are queued, receiving is always polled,
// nothing here calls back. Implemented by the TCP connection and by the in-process pipe's ends.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "base/result.h"

namespace transport {

inline constexpr const char* kClosedText = "transport: connection closed";
inline constexpr const char* kFullText = "transport: send buffer full";
inline constexpr const char* kPeerClosedText = "peer closed the connection";
inline constexpr const char* kLocalCloseText = "closed by this side";
inline constexpr const char* kFirstRefusedText = "first message refused";

// Rewrites a queued message just before it leaves (the envelope's compression, say); false drops
// the message.
using FinishFn = bool (*)(std::vector<uint8_t>& msg);

enum class Delivery { Reliable, Unreliable };

// Moves what of unsent unreliable messages, oldest first, must not be lost (a snapshot's events)
// into the newer one that replaces them, keeping next a message its peer reads; false when it
// cannot, next then left as it was.
using MergeFn = bool (*)(std::span<const std::vector<uint8_t>> dropped, std::vector<uint8_t>& next);

// Does what a MergeFn does for a replaceable message that comes with a layout of its own (what its
// sender knows of how it is laid out), without decoding all of it; false when it cannot, the
// merge then doing it.
using SpliceFn = bool (*)(std::span<const std::vector<uint8_t>> dropped, const std::vector<uint8_t>& layout,
                          std::vector<uint8_t>& next);

// What a replaceable message must not lose, as a message that its merge reads (a snapshot with
// only its events), made once and shared by every connection that it is sent on: a dropped one is
// carried as this, a reference, instead of its own bytes, and nothing is decoded until the one
// that replaces it leaves. Empty: dropping it loses nothing.
using Due = std::shared_ptr<const std::vector<uint8_t>>;

// Tells whether a received message may be dropped unread once newer ones of its sort wait behind
// it (a snapshot that a later one replaces). Called on the connection's reader thread, which may
// read every connection of the process: it must cost little (a peek at the message's kind).
using DroppableFn = std::function<bool(std::span<const uint8_t> msg)>;

// Tells whether the first message a peer sends is one its receiver could take at all (a join).
// Called on the connection's reader thread, once.
using FirstFn = bool (*)(std::span<const uint8_t> msg);

// What a connection has read from its peer (see Conn::Arrival).
struct Arrived {
  uint64_t Bytes = 0;                       // read so far, headers included
  std::chrono::steady_clock::time_point At;  // when the last of them was read (the epoch: none yet)
  uint64_t FrameLen = 0;                    // the length the frame now arriving announced; 0 between frames
  uint64_t FrameHave = 0;                   // of it, the bytes read so far
  // When the first byte of the frame now arriving (its header's) was read, less any time this
  // side held off reading it; the epoch between frames. What has come since is judged against
  // the slowest link (see rate_clock.h).
  std::chrono::steady_clock::time_point FrameAt;
};

// What the peer's system has taken in of what a connection sent (see Conn::TakenIn).
struct Taken {
  uint64_t Bytes = 0;  // acknowledged so far, headers included
  // Unreliable messages among them, counted as their acknowledgements come (those the system was
  // handed within a millisecond of each other count once): how many views of the arena reached
  // the peer.
  uint64_t Shown = 0;
};

class Conn {
 public:
  virtual ~Conn() = default;

  // Closes this end; never fails.
  virtual void Close() = 0;
  virtual bool IsClosed() = 0;
  // Queues a copy of msg; a full queue is an error.
  virtual base::Status SendReliable(std::span<const uint8_t> msg) = 0;
  // Queues a copy of msg; a full queue drops it without an error.
  virtual base::Status SendUnreliable(std::span<const uint8_t> msg) = 0;
  // The oldest received message, if any.
  virtual std::optional<std::vector<uint8_t>> TryRecv() = 0;
  // As TryRecv, with carried (emptied first) holding the messages dropped unread for the one
  // taken (see SetDroppable), oldest first, as they came: what they must not lose is the
  // receiver's to take out, on a thread of its choosing. Connections that drop nothing unread
  // leave it empty.
  virtual std::optional<std::vector<uint8_t>> TryRecvCarried(std::vector<std::vector<uint8_t>>& carried);
  // Why the connection closed ("peer closed the connection", "frame of 0 bytes ..."); empty
  // while it is open.
  virtual std::string CloseReason();

  // Queues msg (taken over, not copied) as the matching send would, and lets finish rewrite it
  // just before it leaves: on the TCP writer thread, so that compressing a message costs the
  // sender's thread nothing, or at once where there is no such thread. A message whose finish
  // fails is dropped silently, as one that fails to encode is.
  virtual base::Status SendFinished(Delivery d, std::vector<uint8_t> msg, FinishFn finish);

  // Queues msg (taken over) as SendUnreliable would. When a newer unreliable message makes it
  // worthless while it waits unsent, merge takes what it must not lose into that one before it
  // leaves, on the TCP writer thread, once for the message that leaves: nothing is merged while
  // the socket takes nothing. With due (see Due), that is what a dropped one carries; without,
  // its own bytes. Connections that never drop a message unsent for a newer one send it as
  // SendUnreliable.
  virtual base::Status SendReplaceable(std::vector<uint8_t> msg, MergeFn merge, Due due);
  base::Status SendReplaceable(std::vector<uint8_t> msg, MergeFn merge) {
    return SendReplaceable(std::move(msg), merge, nullptr);
  }
  // As SendReplaceable, where what the dropped ones carry is taken into msg by splice with layout
  // (shared, like due) when it can. Connections that merge nothing send it as SendReplaceable.
  virtual base::Status SendSpliced(std::vector<uint8_t> msg, MergeFn merge, Due due, SpliceFn splice, Due layout);

  // Bounds the messages that fn calls droppable while they wait unread: past a count or a size
  // (the connection's own), the oldest of them is dropped, the newest always kept. Other messages
  // are never dropped. With merge given, a dropped one is carried, undecoded, to the next
  // droppable one and handed over with it by TryRecvCarried, or merged into it by TryRecv on the
  // receiver's thread as it is taken: the reading thread, which may read every connection of the
  // process, never merges. Only connections whose inbox fills from a thread of their own bound
  // it; the rest ignore this.
  virtual void SetDroppable(DroppableFn fn, MergeFn merge);

  // Has the peer's first message checked with fn as it arrives: one that fn refuses is never
  // received and shuts the connection down at once ("first message refused"), on the reading
  // thread, so a peer that opens with what no receiver would take costs a read and a close and
  // nothing of the receiver's. A first message that came before the call is checked by it, unless
  // it was received already. Only connections read by a thread of their own check; the rest
  // ignore this.
  virtual void SetFirstCheck(FirstFn fn);

  // How long the oldest message that the peer has not yet taken in has waited (in the queue, or
  // in the system's send buffer where the system tells): a peer that stops reading makes it grow.
  // Only connections with a queue and a writer of their own answer; the rest answer zero.
  virtual std::chrono::nanoseconds SendBehind();

  // How late the peer is shown what it is sent: while messages wait for it, the time since the
  // newest unreliable one its system has taken in was queued, less the half round trip its
  // acknowledgement took back; zero while nothing waits. A peer whose link cannot carry what it
  // is sent makes it stay high. Only connections that can tell what the peer's system has taken
  // in answer (TCP); the rest answer zero.
  virtual std::chrono::nanoseconds ShownBehind();

  // How long the oldest message sent that the peer's system has not acknowledged yet (or one
  // still queued on this side) has waited beyond the link's shortest round trip: what the link,
  // or this side, holds back. A sender that fits its link keeps it short, so what else the link
  // carries (the acknowledgements of what the peer sends) is not held up behind it. Only
  // connections that can tell what the peer's system has taken in answer (TCP); the rest answer
  // zero.
  virtual std::chrono::nanoseconds QueuedFor();

  // Whether the peer's system has acknowledged every reliable message sent so far (a refusal):
  // closing then loses the peer none of them. Only connections that can tell (TCP) answer;
  // the rest answer false.
  virtual bool ReliableTaken();

  // What has come from the peer so far, counted as it arrives, a message still arriving included:
  // a long answer on its way shows as this growing. Only connections read by a thread of their
  // own count; the rest answer zeros.
  virtual Arrived Arrival();
  uint64_t ReceivedBytes() { return Arrival().Bytes; }

  // What the peer's system has acknowledged so far of what was sent: progress counted as it
  // comes, whatever waits behind it. Only connections that can tell what the peer's system has
  // taken in answer (TCP); the rest answer zeros.
  virtual Taken TakenIn();
};

// Connections inside this process (the pipe) answer Local.
class LocalConn {
 public:
  virtual ~LocalConn() = default;
  virtual bool Local() const = 0;
};

// True when c has Local and it answers true.
bool IsLocal(const Conn& c);

}  // namespace transport
