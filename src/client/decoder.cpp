#include "client/decoder.h"

#include <time.h>

#include <algorithm>

#include "client/event_cap.h"
#include "client/validate.h"
#include "protocol/flate.h"
#include "protocol/messages_wire.h"
#include "protocol/snapshot_merge.h"

namespace client {

size_t StreamLength(std::span<const uint8_t> bytes, size_t atMost) {
  if (bytes.size() < 2) return 0;
  const std::span<const uint8_t> payload = bytes.subspan(2);
  if (bytes[1] != 1) return std::min(payload.size(), atMost);
  protocol::InflateSource src(payload, atMost);
  size_t got = 0;
  while (got < atMost) {
    base::Result<std::span<const uint8_t>> part = src.Take(protocol::InflateSource::kChunk);
    if (!part.ok() || part->empty()) break;
    got += part->size();
  }
  return src.LimitUsedUp() ? atMost : std::min(got, atMost);
}

Decoded Decode(uint64_t seq, std::span<const uint8_t> bytes) {
  Decoded d{.seq = seq, .msg = protocol::DecodeServer(bytes), .finite = base::Ok(), .earlier = {}};
  if (d.msg.ok()) {
    CutTexts(*d.msg);
    d.finite = CheckFinite(*d.msg);
  }
  return d;
}

namespace {

// The processor time this thread has taken: what a decode costs, not how long it took on a busy
// machine, where the play screen's drawing takes the same cores and the decoder waits its turn.
std::chrono::nanoseconds threadTime() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return std::chrono::seconds(t.tv_sec) + std::chrono::nanoseconds(t.tv_nsec);
}

}  // namespace

SnapshotDecoder::SnapshotDecoder(int r) : rest(r), worker([this] { run(); }) {}

SnapshotDecoder::~SnapshotDecoder() {
  {
    std::lock_guard lock(mu);
    stop = true;
  }
  wake.notify_all();
  worker.join();
}

void SnapshotDecoder::Submit(uint64_t seq, std::vector<uint8_t> bytes) {
  {
    std::lock_guard lock(mu);
    if (waiting) {
      replacedBytes += waiting->second.size();
      replaced.push_back(std::move(*waiting));
      while (replaced.size() > kMaxReplaced || (replaced.size() > 1 && replacedBytes > kMaxReplacedBytes)) {
        replacedBytes -= replaced.front().second.size();
        replaced.erase(replaced.begin());
      }
    }
    waiting.emplace(seq, std::move(bytes));
  }
  wake.notify_all();
}

std::optional<Decoded> SnapshotDecoder::Take() {
  std::lock_guard lock(mu);
  return std::exchange(done, std::nullopt);
}

bool SnapshotDecoder::Idle() {
  std::lock_guard lock(mu);
  return !busy && !waiting;
}

void SnapshotDecoder::run() {
  std::unique_lock lock(mu);
  auto restUntil = std::chrono::steady_clock::now();
  for (;;) {
    wake.wait(lock, [&] { return stop || waiting; });
    if (stop) return;
    // Resting, a newer snapshot may still replace the waiting one.
    if (wake.wait_until(lock, restUntil, [&] { return stop; })) return;
    if (!waiting) continue;
    auto [seq, bytes] = std::move(*waiting);
    waiting.reset();
    std::vector<std::pair<uint64_t, std::vector<uint8_t>>> older = std::exchange(replaced, {});
    replacedBytes = 0;
    busy = true;
    wake.wait(lock, [&] { return stop || !held; });
    if (stop) return;
    lock.unlock();
    const auto start = threadTime();
    std::vector<EventsOf> earlier;
    for (auto& [olderSeq, olderBytes] : older) {
      base::Result<std::vector<sim::Event>> events = protocol::DecodeSnapshotEvents(olderBytes);
      olderBytes = {};
      if (!events.ok()) continue;
      // Checked as the whole snapshot would have been.
      protocol::ServerMsg m{.Kind = protocol::ServerSnapshot, .Snapshot = std::make_shared<snapshot::World>()};
      m.Snapshot->Events = std::move(*events);
      CutTexts(m);
      if (!CheckFinite(m).ok()) continue;
      // Cut here as the client would cut it, so that a backlog of floods holds a few thousand
      // events each until the game takes them, not every one they came with.
      std::vector<sim::Event>& kept = m.Snapshot->Events;
      DropUnknownEvents(kept);
      KeepEvents(kept, protocol::kMaxMergedEvents);
      kept.shrink_to_fit();
      earlier.push_back({olderSeq, std::move(kept)});
    }
    Decoded d = Decode(seq, bytes);
    d.earlier = std::move(earlier);
    bytes = {};  // freed here rather than under the lock
    const auto took = threadTime() - start;
    lock.lock();
    restUntil = std::chrono::steady_clock::now() + rest * took;
    busy = false;
    // An older one not taken yet is not shown (this one is newer), but its events come first.
    if (done) {
      std::vector<EventsOf> first = std::move(done->earlier);
      if (done->msg.ok() && done->finite.ok() && done->msg->Snapshot) {
        first.push_back({done->seq, std::move(done->msg->Snapshot->Events)});
      }
      first.insert(first.end(), std::make_move_iterator(d.earlier.begin()), std::make_move_iterator(d.earlier.end()));
      d.earlier = std::move(first);
    }
    done = std::move(d);
  }
}

}  // namespace client
