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
  Decoded d{.seq = seq, .whole = true, .msg = protocol::DecodeServer(bytes), .finite = base::Ok(), .events = {}};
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

namespace {

size_t killsIn(const std::vector<sim::Event>& events) {
  return static_cast<size_t>(
      std::count_if(events.begin(), events.end(), [](const sim::Event& e) { return e.Type == sim::EventKill; }));
}

}  // namespace

void KeepEventsAcross(std::vector<EventsOf>& lists, size_t n) {
  size_t total = 0, kills = 0;
  for (const EventsOf& l : lists) {
    total += l.events.size();
    kills += killsIn(l.events);
  }
  if (total <= n) return;
  // Kills are cut only when they alone pass n, and then nothing else is kept.
  size_t killRoom = std::min(kills, n), otherRoom = n - killRoom;
  for (auto l = lists.rbegin(); l != lists.rend(); ++l) {
    const size_t k = killsIn(l->events);
    const size_t keptKills = std::min(k, killRoom), keptOthers = std::min(l->events.size() - k, otherRoom);
    killRoom -= keptKills;
    otherRoom -= keptOthers;
    KeepEvents(l->events, keptKills + keptOthers);
  }
}

Decoded DecodeEvents(uint64_t seq, std::span<const uint8_t> bytes) {
  Decoded d{.seq = seq, .whole = false, .msg = base::Error("client: read for its events"), .finite = base::Ok(),
            .events = {}};
  base::Result<std::vector<sim::Event>> events = protocol::DecodeSnapshotEvents(bytes);
  if (!events.ok()) return d;
  // Checked as the whole snapshot would have been.
  protocol::ServerMsg m{.Kind = protocol::ServerSnapshot, .Snapshot = std::make_shared<snapshot::World>()};
  m.Snapshot->Events = std::move(*events);
  CutTexts(m);
  if (!CheckFinite(m).ok()) return d;
  // Cut here as the client would cut it, so that a backlog of floods holds a few thousand events
  // each until the game takes them, not every one they came with.
  std::vector<sim::Event>& kept = m.Snapshot->Events;
  DropUnknownEvents(kept);
  KeepEvents(kept, protocol::kMaxMergedEvents);
  kept.shrink_to_fit();
  d.events = std::move(kept);
  return d;
}

SnapshotDecoder::SnapshotDecoder(int r) : rest(r), worker([this] { run(); }) {}

SnapshotDecoder::~SnapshotDecoder() {
  {
    std::lock_guard lock(mu);
    stop = true;
  }
  wake.notify_all();
  worker.join();
}

void SnapshotDecoder::queue(job j) {
  {
    std::lock_guard lock(mu);
    if (j.whole) {
      for (job& w : waiting) w.whole = false;
    }
    queued++;
    queuedBytes += j.bytes.size();
    waiting.push_back(std::move(j));
  }
  wake.notify_all();
}

void SnapshotDecoder::Submit(uint64_t seq, std::vector<uint8_t> bytes) { queue({seq, std::move(bytes), true}); }

void SnapshotDecoder::SubmitEvents(uint64_t seq, std::vector<uint8_t> bytes) {
  queue({seq, std::move(bytes), false});
}

std::vector<Decoded> SnapshotDecoder::Take() {
  std::lock_guard lock(mu);
  return std::exchange(done, {});
}

bool SnapshotDecoder::Idle() {
  std::lock_guard lock(mu);
  return !busy && waiting.empty();
}

bool SnapshotDecoder::Full() {
  std::lock_guard lock(mu);
  return queued > kMaxDecoderJobs || queuedBytes > kMaxDecoderBytes;
}

void SnapshotDecoder::run() {
  std::unique_lock lock(mu);
  auto restUntil = std::chrono::steady_clock::now();
  for (;;) {
    wake.wait(lock, [&] { return stop || !waiting.empty(); });
    if (stop) return;
    // Resting, a newer big snapshot may still make a waiting one cheaper to read.
    if (wake.wait_until(lock, restUntil, [&] { return stop; })) return;
    if (waiting.empty()) continue;
    std::vector<job> batch = std::exchange(waiting, {});
    size_t batchBytes = 0;
    for (const job& j : batch) batchBytes += j.bytes.size();
    busy = true;
    wake.wait(lock, [&] { return stop || !held; });
    if (stop) return;
    lock.unlock();
    const auto start = threadTime();
    // What a batch reads for events alone is cut together, kills first, to what one merged
    // snapshot would carry, here rather than on the game's thread, and as it grows: a burst's
    // dropped snapshots come by the hundred, each with thousands, and the game reacts to a few
    // hundred an update.
    std::vector<Decoded> out;
    out.reserve(batch.size());
    std::vector<EventsOf> lists;  // of those read for events alone, in out's order
    size_t listed = 0;
    auto cut = [&] {
      KeepEventsAcross(lists, protocol::kMaxMergedEvents);
      listed = 0;
      for (EventsOf& l : lists) {
        l.events.shrink_to_fit();
        listed += l.events.size();
      }
    };
    for (job& j : batch) {
      if (j.whole) {
        out.push_back(Decode(j.seq, j.bytes));
      } else {
        out.push_back(DecodeEvents(j.seq, j.bytes));
        listed += out.back().events.size();
        lists.push_back({j.seq, std::move(out.back().events)});
        if (listed >= 2 * protocol::kMaxMergedEvents) cut();
      }
      j.bytes = {};  // freed here rather than under the lock
    }
    cut();
    for (size_t i = 0, l = 0; i < out.size(); i++) {
      if (!out[i].whole) out[i].events = std::move(lists[l++].events);
    }
    const auto took = threadTime() - start;
    lock.lock();
    restUntil = std::chrono::steady_clock::now() + rest * took;
    busy = false;
    queued -= batch.size();
    queuedBytes -= batchBytes;
    done.insert(done.end(), std::make_move_iterator(out.begin()), std::make_move_iterator(out.end()));
  }
}

}  // namespace client
