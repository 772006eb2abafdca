// TCP connections: frames of a 4-byte big-endian length (1 to what the reader bounds them to, see
// FrameBounds) and that many bytes, in both directions, with no handshake or heartbeat. One poller
// thread reads every connection of the process, and a few writer threads write them (see
// writers.h). Until a message of a connection has had to wait, a short message goes to the socket
// at once when the kernel takes it whole, so one answered once (a refusal) costs the writers
// nothing; from then on its messages are queued (512 slots) for the writers, which take what is
// queued in batches, so a burst leaves in few socket writes. A connection whose socket takes no
// more holds no thread.
#pragma once

#include <chrono>
#include <memory>
#include <mutex>
#include <string>

#include "base/result.h"
#include "transport/conn.h"

namespace transport {

// The largest frame: a join answer with the largest map grid a host loads, 17 M tiles at up to
// three bytes each, fits (client/validate.cpp asserts it). A snapshot is under 2.1 MB.
inline constexpr uint32_t kMaxFrame = 64u << 20;
// Every frame but a host's join answer stays within this. A reader whose peer sends only small
// messages (a host reading its clients) bounds their frames far below it.
inline constexpr uint32_t kFrameCeiling = 8u << 20;

// The frames a connection reads, by what its peer's messages are at their largest: its first
// (a host's client opens with a join) and every one after. A header announcing more, or 0, shuts
// the connection down at once, before any of the body is taken. A client reads what a host sends,
// up to kMaxFrame.
struct FrameBounds {
  uint32_t First = kMaxFrame;
  uint32_t Later = kMaxFrame;
};

inline constexpr size_t kSendQueue = 512;
// The kernel's send buffer of each connection (which it doubles): without a bound its autotuning
// lets it grow to megabytes for a peer that stops reading, which take seconds to fill before the
// oldest unsent message starts to age (SendBehind), and hold the host's memory meanwhile. A
// quarter of a megabyte in flight is a few seconds of snapshots on a long link.
inline constexpr size_t kSendBuffer = 128u << 10;
// Bytes the kernel may hold unsent (TCP_NOTSENT_LOWAT) before it takes no more and a writer
// waits: it reports the socket writable again once less than half of this waits. An unreliable
// message is handed to the kernel only while the socket is writable by this measure, and waits
// in the connection's own queue meanwhile, where a newer one replaces it: a peer whose link
// cannot carry everything it is sent gets the newest next, behind a few KiB, instead of the
// oldest behind a kernel buffer of seconds. What is in flight, sent and not yet acknowledged, is
// bounded too (see pace.h): to what the link drains in a moment beyond its round trip, so a long
// fast link loses nothing, and a slow one's own queue (a router's) never fills with snapshots.
inline constexpr int kUnsentLowWater = 4 << 10;
// Unreliable messages held so behind an unsent kernel queue give way, once the socket is
// writable again, to the newest one queued at least this much after them: ones queued in the
// same moment (a burst) all go.
inline constexpr std::chrono::milliseconds kHeldReplacedAfter{4};
// Unsent unreliable messages, which a newer one makes worthless (snapshots): more than this many,
// or more than this many bytes of them, and the oldest is dropped; the newest always waits. One
// sent replaceable hands what it must not lose to the one that replaces it, merged in once that
// one is written; what dropped ones carry counts as reliable bytes below.
inline constexpr size_t kMaxUnsentDroppable = 4;
inline constexpr size_t kMaxUnsentDroppableBytes = 256u << 10;
// Unsent reliable bytes: a message that would take a backlog past this is not queued and shuts
// the connection down, since a peer this far behind is not coming back and a reliable message is
// never lost quietly. An empty backlog takes a message of any size.
inline constexpr size_t kMaxUnsentBytes = 8u << 20;
// A frame body is buffered as it arrives: first this much, then in steps that at most double.
inline constexpr size_t kFrameFirstStep = 64u << 10;
// Frame bodies still arriving may hold this much in all, beyond each connection's first step.
inline constexpr size_t kMaxFrameBytesHeld = 64u << 20;

// Droppable messages (see SetDroppable) waiting unread: more than this many, or more than this
// many bytes of them, and the oldest is dropped. Two or three wait while the game keeps up.
inline constexpr size_t kMaxUnreadDroppable = 8;
inline constexpr size_t kMaxUnreadDroppableBytes = 1u << 20;
// A dropped one, whatever its size, is carried to the next (see SetDroppable): they wait
// undecoded and are handed to the receiver with the one they are owed to. Nothing is merged on
// the reader thread, which reads every connection of the process (a host's guests beside its own
// client), nor decoded beyond the droppable check's peek at a message's kind. Past this many
// bytes of them the connection reads no further until the receiver takes that one, so a long
// stall holds little more, and TCP holds the sender back meanwhile.
inline constexpr size_t kMaxCarriedUnreadBytes = 256u << 10;

// Other messages waiting unread: at this many, or this many bytes of them, the connection reads
// no further until the receiver takes some, so TCP itself holds a flooding sender back. Nothing
// is dropped and the connection stays open; what it reads is only delayed.
inline constexpr size_t kMaxUnread = 256;
inline constexpr size_t kMaxUnreadBytes = 1u << 20;

// Bytes held now in frame bodies still arriving, over every TCP connection.
size_t FrameBytesHeld();

class Listener {
 public:
  Listener(int fd, std::string addr, FrameBounds reads) : fd_(fd), addr_(std::move(addr)), reads_(reads) {}
  ~Listener();
  Listener(const Listener&) = delete;
  Listener& operator=(const Listener&) = delete;

  // Waits for the next connection, which reads its peer's frames within the listener's bounds
  // from its first byte. Closing the listener ends a waiting Accept with an error.
  base::Result<std::unique_ptr<Conn>> Accept();
  void Close();
  // True once Close was called: an Accept error is then the end, any other is passing.
  bool Closed();
  // The address actually bound, "127.0.0.1:7000" (the port is chosen when asked for port 0).
  const std::string& Addr() const { return addr_; }

 private:
  std::mutex mu_;
  int fd_;
  bool closed_ = false;
  int accepting_ = 0;  // Accept calls in flight: the socket is closed only once they are out
  std::string addr_;
  const FrameBounds reads_;
};

// address is "host:port"; an empty host listens on every interface. The connections it accepts
// read within reads.
base::Result<std::unique_ptr<Listener>> Listen(const std::string& address, FrameBounds reads = {});
// No timeout of its own. The connection reads what a host sends (frames up to kMaxFrame).
base::Result<std::unique_ptr<Conn>> Dial(const std::string& address);

// Wraps a connected socket (taken over) and starts its reader and writer.
std::unique_ptr<Conn> newTCPConn(int fd, FrameBounds reads = {});

}  // namespace transport
