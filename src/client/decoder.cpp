#include "client/decoder.h"

#include <algorithm>

#include "client/validate.h"
#include "protocol/flate.h"
#include "protocol/messages_wire.h"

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
  Decoded d{.seq = seq, .msg = protocol::DecodeServer(bytes), .finite = base::Ok()};
  if (d.msg.ok()) {
    CutTexts(*d.msg);
    d.finite = CheckFinite(*d.msg);
  }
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

void SnapshotDecoder::Submit(uint64_t seq, std::vector<uint8_t> bytes) {
  {
    std::lock_guard lock(mu);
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
    busy = true;
    wake.wait(lock, [&] { return stop || !held; });
    if (stop) return;
    lock.unlock();
    const auto start = std::chrono::steady_clock::now();
    Decoded d = Decode(seq, bytes);
    bytes = {};  // freed here rather than under the lock
    const auto end = std::chrono::steady_clock::now();
    lock.lock();
    restUntil = end + rest * (end - start);
    busy = false;
    done = std::move(d);  // an older one not taken yet is dropped: this one is newer
  }
}

}  // namespace client
