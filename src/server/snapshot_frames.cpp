#include "server/snapshot_frames.h"

#include <algorithm>
#include <span>

#include "protocol/envelope.h"
#include "protocol/flate.h"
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

// Past the definition messages (negative type numbers) of a plain envelope, the value message,
// which must end it: where its count begins (defs) and its body; false for another layout.
bool valueMessage(const uint8_t* begin, const uint8_t* end, const uint8_t*& defs, const uint8_t*& body) {
  const uint8_t* p = begin + kHeader;
  for (;;) {
    const uint8_t* countAt = p;
    uint64_t count = 0, id = 0;
    if (!getUint(p, end, count) || count > static_cast<uint64_t>(end - p)) return false;
    body = p;
    if (!getUint(p, end, id)) return false;
    const int64_t type = recordstream::UnZigZag(id);
    if (type < 0) {
      p = body + count;
      continue;
    }
    defs = countAt;
    return type == recordstream::kFirstDefined && body + count == end;
  }
}

}  // namespace

base::Status snapshotFrames::build(const protocol::ServerMsg& m) {
  plain.clear();
  tailDeflated.clear();
  due_.reset();
  if (m.Snapshot == nullptr || m.Snapshot->AckSeq != 0) {
    return base::Error("snapshot frames: a snapshot with AckSeq 0 is needed");
  }
  if (base::Status st = protocol::EncodeServerTo(m, false, plain); !st.ok()) return st;
  if (base::Status st = buildDue(*m.Snapshot); !st.ok()) return st;
  const base::Error bad("snapshot frames: unexpected layout");
  const uint8_t* const begin = plain.data();
  const uint8_t* const end = begin + plain.size();
  const uint8_t *defsAt = nullptr, *body = nullptr;
  if (!valueMessage(begin, end, defsAt, body)) return bad;
  defsEnd = static_cast<size_t>(defsAt - begin);
  bodyAt = static_cast<size_t>(body - begin);
  const uint8_t* p = body;
  uint64_t id = 0;
  (void)getUint(p, end, id);  // the value message's type, read already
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

  const std::span<const uint8_t> defs(begin + kHeader, begin + defsEnd);
  if (defsPlain.size() != defs.size() || !std::equal(defs.begin(), defs.end(), defsPlain.begin())) {
    defsPlain.assign(defs.begin(), defs.end());
    defsDeflated.clear();
    if (base::Status st = protocol::DeflateOpen(defs, defsDeflated); !st.ok()) {
      defsPlain.clear();
      plain.clear();
      return st;
    }
  }
  if (base::Status st = protocol::Deflate(std::span(plain).subspan(spliceAt + 1), tailDeflated);
      !st.ok()) {
    plain.clear();
    return st;
  }
  return base::Ok();
}

base::Status snapshotFrames::buildDue(const snapshot::World& w) {
  // Made once and never destroyed, as everything that threads outliving main may reach.
  static const transport::Due& none = *new transport::Due(std::make_shared<const std::vector<uint8_t>>());
  if (w.Events.empty()) {
    due_ = none;
    return base::Ok();
  }
  protocol::ServerMsg m;
  m.Kind = protocol::ServerSnapshot;
  auto events = std::make_shared<snapshot::World>();
  events->Events = w.Events;
  m.Snapshot = std::move(events);
  auto bytes = std::make_shared<std::vector<uint8_t>>();
  if (base::Status st = protocol::EncodeServerTo(m, false, *bytes); !st.ok()) return st;
  due_ = std::move(bytes);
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

bool snapshotFrames::wireOf(std::span<const uint8_t> env, std::vector<uint8_t>& out) const {
  out.clear();
  if (env.size() < kHeader || env[1] != 0) return false;
  if (env.size() - kHeader <= protocol::kCompressAbove) {
    out.assign(env.begin(), env.end());  // short ones travel plain
    return true;
  }
  const uint8_t *defs = nullptr, *body = nullptr;
  if (defsPlain.empty() || !valueMessage(env.data(), env.data() + env.size(), defs, body)) return false;
  const std::span<const uint8_t> own(env.data() + kHeader, defs);
  const std::span<const uint8_t> rest(defs, env.data() + env.size());
  if (rest.size() > 0xffff || !std::equal(own.begin(), own.end(), defsPlain.begin(), defsPlain.end())) return false;
  out.push_back(protocol::kVersion);
  out.push_back(1);
  out.insert(out.end(), defsDeflated.begin(), defsDeflated.end());
  const auto len = static_cast<uint16_t>(rest.size());
  const auto inv = static_cast<uint16_t>(~len);
  // One final stored block: BFINAL 1, BTYPE 00, padded to the byte.
  out.insert(out.end(), {1, static_cast<uint8_t>(len), static_cast<uint8_t>(len >> 8), static_cast<uint8_t>(inv),
                         static_cast<uint8_t>(inv >> 8)});
  out.insert(out.end(), rest.begin(), rest.end());
  return true;
}

void snapshotFrames::plainFor(uint32_t ack, std::vector<uint8_t>& out) const {
  out.clear();
  out.insert(out.end(), plain.begin(), plain.begin() + static_cast<std::ptrdiff_t>(defsEnd));
  headFor(ack, out);
  out.insert(out.end(), plain.begin() + static_cast<std::ptrdiff_t>(spliceAt) + 1, plain.end());
}

void snapshotFrames::wireFor(uint32_t ack, std::vector<uint8_t>& out) const {
  // Short streams travel plain, as every other message's.
  if (plain.size() - kHeader <= protocol::kCompressAbove + 16) {
    plainFor(ack, out);
    if (out.size() - kHeader <= protocol::kCompressAbove) return;
  }
  out.clear();
  out.push_back(protocol::kVersion);
  out.push_back(1);
  out.insert(out.end(), defsDeflated.begin(), defsDeflated.end());
  // The head as one stored block: its five-byte header is filled in once its length is known
  // (a few dozen bytes at most).
  const size_t block = out.size();
  out.resize(block + 5);
  headFor(ack, out);
  const auto len = static_cast<uint16_t>(out.size() - block - 5);
  const auto inv = static_cast<uint16_t>(~len);
  out[block] = 0;  // BFINAL 0, BTYPE 00 (stored), padded to the byte
  out[block + 1] = static_cast<uint8_t>(len);
  out[block + 2] = static_cast<uint8_t>(len >> 8);
  out[block + 3] = static_cast<uint8_t>(inv);
  out[block + 4] = static_cast<uint8_t>(inv >> 8);
  out.insert(out.end(), tailDeflated.begin(), tailDeflated.end());
}

}  // namespace server
