#include "server/snapshot_frames.h"

#include <algorithm>
#include <span>

#include "protocol/envelope.h"
#include "protocol/flate.h"
#include "protocol/snapshot_merge.h"
#include "recordstream/primitives.h"

namespace server {

namespace {

constexpr size_t kHeader = 2;  // version, compression flag
// Field numbers, counted from 1: ServerMsg's Kind and Snapshot; the world's Tick and Mode (AckSeq
// lies between them).
constexpr uint64_t kKindField = 1, kSnapshotField = 3;
constexpr uint64_t kTickField = 1, kModeField = 3, kShipsField = 4, kBulletsField = 5, kEventsField = 6;
// A layout: the compressed definitions' size, the middle part's, the plain size of the part from
// the events (the field, then the ends of the world and of the message), the events field's
// delta, and the plain size of an empty snapshot's value message before those two ends; then the
// snapshot's own events as a message (or an empty snapshot).
constexpr size_t kLayoutFields = 5;
constexpr size_t kLayoutHead = 4 * kLayoutFields;

void putU32(std::vector<uint8_t>& out, size_t v) {
  for (int i = 0; i < 4; i++) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

uint32_t getU32(const uint8_t* p) {
  return uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
}

// Fills in the five-byte header at at of a stored block of len bytes (at most 0xffff) that is not
// the last: its length is known only once what follows it is written.
void setStored(uint8_t* at, size_t len) {
  const auto n = static_cast<uint16_t>(len);
  const auto inv = static_cast<uint16_t>(~n);
  at[0] = 0;  // BFINAL 0, BTYPE 00 (stored), padded to the byte
  at[1] = static_cast<uint8_t>(n);
  at[2] = static_cast<uint8_t>(n >> 8);
  at[3] = static_cast<uint8_t>(inv);
  at[4] = static_cast<uint8_t>(inv >> 8);
}

bool getUint(const uint8_t*& p, const uint8_t* end, uint64_t& v) {
  return recordstream::GetUint(p, end, v) == recordstream::GetStatus::Ok;
}

}  // namespace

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

namespace {

// The value of the Events field of a plain snapshot message that carries only events, whose value
// message has prefix bytes before the field (as an empty snapshot's has before its two ends);
// empty when it has none; false for another layout.
bool eventsValue(std::span<const uint8_t> msg, size_t prefix, std::span<const uint8_t>& value) {
  const uint8_t *defs = nullptr, *body = nullptr;
  const uint8_t* const end = msg.data() + msg.size();
  if (msg.size() < kHeader || msg[1] != 0 || !valueMessage(msg.data(), end, defs, body)) return false;
  const size_t n = static_cast<size_t>(end - body);
  if (n < prefix + 2 || end[-1] != 0 || end[-2] != 0) return false;
  if (n == prefix + 2) {
    value = {};
    return true;
  }
  if (n < prefix + 3 || body[prefix] == 0 || body[prefix] >= 0x80) return false;  // the field's delta
  value = std::span<const uint8_t>(body + prefix + 1, end - 2);
  return true;
}

}  // namespace

base::Status snapshotFrames::build(const protocol::ServerMsg& m) {
  plain.clear();
  midDeflated.clear();
  tailDeflated.clear();
  due_.reset();
  layout_.reset();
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
  if (buildLayout(*m.Snapshot)) return base::Ok();
  midDeflated.clear();
  tailDeflated.clear();
  layout_.reset();
  if (base::Status st = protocol::Deflate(std::span(plain).subspan(spliceAt + 1), tailDeflated);
      !st.ok()) {
    plain.clear();
    return st;
  }
  return base::Ok();
}

bool snapshotFrames::buildLayout(const snapshot::World& w) {
  midDeflated.clear();
  tailDeflated.clear();
  layout_.reset();
  if (emptyPlain.empty()) {
    protocol::ServerMsg m;
    m.Kind = protocol::ServerSnapshot;
    m.Snapshot = std::make_shared<snapshot::World>();
    if (!protocol::EncodeServerTo(m, false, emptyPlain).ok()) return false;
  }
  const uint8_t *defs = nullptr, *body = nullptr;
  const uint8_t* const emptyEnd = emptyPlain.data() + emptyPlain.size();
  if (!valueMessage(emptyPlain.data(), emptyEnd, defs, body) || emptyEnd - body < 2) return false;
  const size_t prefix = static_cast<size_t>(emptyEnd - body) - 2;
  const bool events = due_ && !due_->empty();
  std::span<const uint8_t> own;
  if (events && (!eventsValue(*due_, prefix, own) || own.empty())) return false;
  // The world ends the record: its events field (when it has events), then the two ends.
  const size_t n = plain.size();
  if (n < spliceAt + 4 || plain[n - 1] != 0 || plain[n - 2] != 0) return false;
  size_t eventsAt = n - 2;
  uint8_t delta;
  if (events) {
    if (n < spliceAt + 4 + own.size()) return false;
    eventsAt = n - 3 - own.size();
    if (!std::equal(own.begin(), own.end(), plain.begin() + static_cast<std::ptrdiff_t>(eventsAt) + 1)) return false;
    delta = plain[eventsAt];
  } else {
    // Where the field would go: after the last field the world has (empty lists are left out).
    const uint64_t last = !w.Bullets.empty() ? kBulletsField : !w.Ships.empty() ? kShipsField : kModeField;
    delta = static_cast<uint8_t>(kEventsField - last);
  }
  if (delta == 0 || delta >= 0x80 || eventsAt <= spliceAt + 1) return false;
  const std::span<const uint8_t> all(plain);
  if (!protocol::DeflateOpen(all.subspan(spliceAt + 1, eventsAt - spliceAt - 1), midDeflated).ok() ||
      !protocol::Deflate(all.subspan(eventsAt), tailDeflated).ok()) {
    midDeflated.clear();
    tailDeflated.clear();
    return false;
  }
  auto layout = std::make_shared<std::vector<uint8_t>>();
  for (size_t v : {defsDeflated.size(), midDeflated.size(), n - eventsAt, size_t{delta}, prefix}) putU32(*layout, v);
  const std::vector<uint8_t>& carried = events ? *due_ : emptyPlain;
  layout->insert(layout->end(), carried.begin(), carried.end());
  layout_ = std::move(layout);
  return true;
}

bool SpliceSnapshotEvents(std::span<const std::vector<uint8_t>> dropped, const std::vector<uint8_t>& layout,
                          std::vector<uint8_t>& next) {
  if (dropped.empty()) return true;
  if (layout.size() < kLayoutHead || next.size() < kHeader || next[1] != 1) return false;
  uint32_t f[kLayoutFields];
  for (size_t i = 0; i < kLayoutFields; i++) f[i] = getU32(layout.data() + 4 * i);
  const size_t defsLen = f[0], midLen = f[1], oldPart = f[2], prefix = f[4];
  const auto delta = static_cast<uint8_t>(f[3]);
  // The head: a stored block right after the definitions, the value message's count first.
  const size_t head = kHeader + defsLen;
  if (next.size() < head + 5 || next[head] != 0) return false;
  const size_t len = next[head + 1] | (size_t{next[head + 2]} << 8);
  const size_t headEnd = head + 5 + len, midEnd = headEnd + midLen;
  if (next.size() <= midEnd) return false;
  const uint8_t* p = next.data() + head + 5;
  uint64_t count = 0;
  if (!getUint(p, next.data() + headEnd, count) || count < oldPart) return false;
  // The events alone are merged, as the merge merges them into any snapshot.
  std::vector<uint8_t> merged(layout.begin() + kLayoutHead, layout.end());
  if (!protocol::MergeSnapshotEvents(dropped, merged)) return false;
  std::span<const uint8_t> value;
  if (!eventsValue(merged, prefix, value)) return false;
  if (value.empty()) return true;  // none to carry
  std::vector<uint8_t> part;
  part.reserve(value.size() + 3);
  part.push_back(delta);
  part.insert(part.end(), value.begin(), value.end());
  part.insert(part.end(), {0, 0});
  std::vector<uint8_t> tail;
  if (!protocol::Deflate(part, tail).ok()) return false;
  std::vector<uint8_t> out;
  out.reserve(midEnd + tail.size() + 16);
  out.insert(out.end(), next.begin(), next.begin() + static_cast<std::ptrdiff_t>(head));
  const size_t countAt = out.size();
  out.resize(countAt + 5);
  recordstream::PutUint(out, count - oldPart + part.size());
  out.insert(out.end(), next.begin() + (p - next.data()), next.begin() + static_cast<std::ptrdiff_t>(headEnd));
  const size_t newLen = out.size() - countAt - 5;
  if (newLen > 0xffff) return false;
  setStored(out.data() + countAt, newLen);
  out.insert(out.end(), next.begin() + static_cast<std::ptrdiff_t>(headEnd),
             next.begin() + static_cast<std::ptrdiff_t>(midEnd));
  out.insert(out.end(), tail.begin(), tail.end());
  next = std::move(out);
  return true;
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
  setStored(out.data() + block, out.size() - block - 5);
  out.insert(out.end(), midDeflated.begin(), midDeflated.end());
  out.insert(out.end(), tailDeflated.begin(), tailDeflated.end());
}

}  // namespace server
