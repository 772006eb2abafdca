// Snapshots of a projectile flood take tens of milliseconds to decode, longer than a frame may
// wait, and a snapshot dropped unread still owes the game its events (its kills). Both are read on
// a thread of their own, in the order they came: a big one that waits while a newer big one comes
// is read for its events alone, and the client takes what comes back in arrival order.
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

// One message back from the decoder, numbered as it was handed in: decoded whole, with the texts
// already cut and whether every number in it is finite; or read for its events alone (a
// snapshot dropped unread, or one a newer big one replaced while it waited), those events cut
// kills first and checked as a whole decode would check them.
struct Decoded {
  uint64_t seq = 0;
  bool whole = true;
  base::Result<protocol::ServerMsg> msg = base::Error("client: not decoded");
  base::Status finite;
  std::vector<sim::Event> events;  // read for its events alone
};

// What may wait for the decoder: past either bound the client takes nothing more from its
// connection until the decoder has caught up, so nothing waiting is ever dropped, and the
// connection then holds what comes in its own bounded inbox, where TCP holds the server back.
// Two or three big ones in one write are common, and a burst's dropped snapshots come some fifty
// at a time; more means a server that sends faster than a fifth of a core decodes.
inline constexpr size_t kMaxDecoderJobs = 128;
inline constexpr size_t kMaxDecoderBytes = 8u << 20;

// After a batch that took the thread d of processor time it rests for rest x d before the next,
// so decoding takes at most 1 / (1 + rest) of a core however fast a server sends.
class SnapshotDecoder {
 public:
  explicit SnapshotDecoder(int rest);
  ~SnapshotDecoder();
  SnapshotDecoder(const SnapshotDecoder&) = delete;
  SnapshotDecoder& operator=(const SnapshotDecoder&) = delete;

  // Queues a snapshot to decode whole; one queued whole and not started yet is read for its
  // events alone instead (this one is newer).
  void Submit(uint64_t seq, std::vector<uint8_t> bytes);
  // Queues a snapshot to read for its events alone.
  void SubmitEvents(uint64_t seq, std::vector<uint8_t> bytes);
  // Everything done and not taken yet, in the order it was handed in.
  std::vector<Decoded> Take();
  // Nothing is waiting or being decoded (what is done may not be taken yet).
  bool Idle();
  // More waits or is in hand than kMaxDecoderJobs or kMaxDecoderBytes.
  bool Full();

 private:
  friend struct ClientPeek;  // tests hold a started decode (held) to let newer snapshots overtake it
  struct job {
    uint64_t seq = 0;
    std::vector<uint8_t> bytes;
    bool whole = true;
  };
  void queue(job j);
  void run();

  const int rest;
  std::mutex mu;
  std::condition_variable wake;
  bool stop = false;
  bool busy = false;
  bool held = false;        // a started batch waits while set
  std::vector<job> waiting;  // oldest first
  // Jobs waiting or in hand, and their bytes.
  size_t queued = 0, queuedBytes = 0;
  std::vector<Decoded> done;  // oldest first
  std::thread worker;         // last: it starts once the rest is built
};

// Cuts the lists to n events in all as KeepEvents cuts one list (the newest kills, then the newest
// of the rest), each staying in its place, so that those of an older snapshot still come before
// a newer one's. Lists may be left empty.
void KeepEventsAcross(std::vector<EventsOf>& lists, size_t n);

// Reads a snapshot for its events alone, as the decoder does.
Decoded DecodeEvents(uint64_t seq, std::span<const uint8_t> bytes);

// Decodes one server message and cuts its texts; what the decoder thread and Poll both do.
Decoded Decode(uint64_t seq, std::span<const uint8_t> bytes);

// The length of the message's record stream, or atMost when it is at least that long: a
// deflated one is inflated (and thrown away) only as far as atMost, so a frame of a few kB that
// inflates to megabytes costs what atMost bytes do. A message that is not an envelope, or whose
// payload is damaged before atMost, counts as what it gave.
size_t StreamLength(std::span<const uint8_t> bytes, size_t atMost);

}  // namespace client
