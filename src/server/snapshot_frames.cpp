#include "server/snapshot_frames.h"

#include "recordstream/primitives.h"

namespace server {

namespace {

constexpr size_t kHeader = 2;  // version, compression flag
// Field numbers, counted from 1: ServerMsg's Kind and Snapshot; the world's Tick and Mode (AckSeq
// lies between them).
constexpr uint64_t kKindField = 1, kSnapshotField = 3;
constexpr uint64_t kTickField = 1, kModeField = 3;

bool getUint(const uint8_t*& p, const uint8_t* end, uint64_t& v) {
  return recordstream::GetUint(p, end, v) == recordstream::GetStatus::Ok;
}

}  // namespace

base::Status snapshotFrames::build(const protocol::ServerMsg& m) {
  plain.clear();
  if (m.Snapshot == nullptr || m.Snapshot->AckSeq != 0) {
    return base::Error("snapshot frames: a snapshot with AckSeq 0 is needed");
  }
  if (base::Status st = protocol::EncodeServerTo(m, false, plain); !st.ok()) return st;
  const base::Error bad("snapshot frames: unexpected layout");
  const uint8_t* const begin = plain.data();
  const uint8_t* const end = begin + plain.size();
  // The definition messages (negative type numbers), then the value message.
  const uint8_t* p = begin + kHeader;
  for (;;) {
    const uint8_t* countAt = p;
    uint64_t count = 0, id = 0;
    if (!getUint(p, end, count) || count > static_cast<uint64_t>(end - p)) return bad;
    const uint8_t* body = p;
    if (!getUint(p, end, id)) return bad;
    const int64_t type = recordstream::UnZigZag(id);
    if (type < 0) {
      p = body + count;
      continue;
    }
    if (type != recordstream::kFirstDefined || body + count != end) return bad;
    defsEnd = static_cast<size_t>(countAt - begin);
    bodyAt = static_cast<size_t>(body - begin);
    break;
  }
  // ServerMsg: the kind, then the snapshot record.
  uint64_t field = 0, d = 0, v = 0;
  for (;;) {
    if (!getUint(p, end, d) || d == 0) return bad;
    field += d;
    if (field == kSnapshotField) break;
    if (field != kKindField || !getUint(p, end, v)) return bad;
  }
  // The world: the tick when not 0, then the mode record's delta (AckSeq 0 is left out).
  field = 0;
  const uint8_t* at = p;
  if (!getUint(p, end, d)) return bad;
  field += d;
  if (field == kTickField) {
    if (!getUint(p, end, v)) return bad;
    at = p;
    if (!getUint(p, end, d)) return bad;
    field += d;
  }
  if (field != kModeField || p != at + 1) return bad;
  spliceAt = static_cast<size_t>(at - begin);
  nextDelta = *at;

  return base::Ok();
}

void snapshotFrames::headFor(uint32_t ack, std::vector<uint8_t>& out) const {
  uint8_t buf[9];
  const size_t ackLen = ack == 0 ? 0 : 1 + recordstream::EncodeUint(ack, buf);
  recordstream::PutUint(out, plain.size() - bodyAt + ackLen);
  out.insert(out.end(), plain.begin() + static_cast<std::ptrdiff_t>(bodyAt),
             plain.begin() + static_cast<std::ptrdiff_t>(spliceAt));
  if (ack == 0) {
    out.push_back(nextDelta);
    return;
  }
  // AckSeq takes the delta the mode had; the mode follows it directly.
  out.push_back(static_cast<uint8_t>(nextDelta - 1));
  recordstream::PutUint(out, ack);
  out.push_back(1);
}

void snapshotFrames::plainFor(uint32_t ack, std::vector<uint8_t>& out) const {
  out.clear();
  out.insert(out.end(), plain.begin(), plain.begin() + static_cast<std::ptrdiff_t>(defsEnd));
  headFor(ack, out);
  out.insert(out.end(), plain.begin() + static_cast<std::ptrdiff_t>(spliceAt) + 1, plain.end());
}

}  // namespace server
