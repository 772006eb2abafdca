// Snapshots of a projectile flood take tens of milliseconds to decode, longer than a frame may
// wait. They are decoded on a thread of their own, one at a time: a newer one that arrives while
// another waits its turn replaces it, taking in its events, and the client takes what comes back
// in arrival order.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "base/result.h"
#include "protocol/messages.h"
#include "sim/event.h"

namespace client {

// The events of one snapshot, numbered as it was handed in.
struct EventsOf {
  uint64_t seq = 0;
  std::vector<sim::Event> events;
};

// One decoded message, numbered as it was handed in, with the texts already cut and whether
// every number in it is finite; and the events of the snapshots it replaced, oldest first.
struct Decoded {
  uint64_t seq = 0;
  base::Result<protocol::ServerMsg> msg = base::Error("client: not decoded");
  base::Status finite;
  std::vector<EventsOf> earlier;
};

// Snapshots replaced while waiting whose events the next decode still reads (for the events
// alone: two thirds of a whole decode): past either bound the oldest go whole, the newest
// always stays. Two or three big ones in one write are common, and a busy machine (the play
// screen drawing a flood of projectiles on the same cores) holds the decoder up for a second now
// and then while a real host sends five a second; more waiting means a server that sends them
// faster than a fifth of a core decodes, and each one read for its events delays the next world
// shown.
inline constexpr size_t kMaxReplaced = 8;
inline constexpr size_t kMaxReplacedBytes = 16u << 20;

// After a decode that took the thread d of processor time it rests for rest x d before the next,
// so decoding takes at most 1 / (1 + rest) of a core however fast a server sends.
class SnapshotDecoder {
 public:
  explicit SnapshotDecoder(int rest);
  ~SnapshotDecoder();
  SnapshotDecoder(const SnapshotDecoder&) = delete;
  SnapshotDecoder& operator=(const SnapshotDecoder&) = delete;

  // Queues the bytes for decoding in place of any that have not been started, whose events it
  // takes in (see kMaxReplaced).
  void Submit(uint64_t seq, std::vector<uint8_t> bytes);
  // The newest decoded message not taken yet, if any, with the events of any older one done
  // meanwhile among its earlier ones.
  std::optional<Decoded> Take();
  // Nothing is waiting or being decoded (what is done may not be taken yet).
  bool Idle();

 private:
  friend struct ClientPeek;  // tests hold a started decode (held) to let newer snapshots overtake it
  void run();

  const int rest;
  std::mutex mu;
  std::condition_variable wake;
  bool stop = false;
  bool busy = false;
  bool held = false;  // a started decode waits while set
  std::optional<std::pair<uint64_t, std::vector<uint8_t>>> waiting;
  std::vector<std::pair<uint64_t, std::vector<uint8_t>>> replaced;  // by waiting, oldest first
  size_t replacedBytes = 0;
  std::optional<Decoded> done;
  std::thread worker;  // last: it starts once the rest is built
};

// Decodes one server message and cuts its texts; what the decoder thread and Poll both do.
Decoded Decode(uint64_t seq, std::span<const uint8_t> bytes);

// The length of the message's record stream, or atMost when it is at least that long: a
// deflated one is inflated (and thrown away) only as far as atMost, so a frame of a few kB that
// inflates to megabytes costs what atMost bytes do. A message that is not an envelope, or whose
// payload is damaged before atMost, counts as what it gave.
size_t StreamLength(std::span<const uint8_t> bytes, size_t atMost);

}  // namespace client
