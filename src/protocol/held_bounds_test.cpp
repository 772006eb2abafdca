// Each kind of server message is held to what that kind may take in memory, at its own edge: a
// snapshot to a snapshot's bound, a join answer to a join answer's, 3.6 times as much. A hostile
// host may define its records as it likes, and names one list field over and over: every copy is
// read into the same list and counted, so a few MB on the wire reach either edge without the
// memory behind them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "protocol/envelope.h"
#include "protocol/messages.h"
#include "protocol/messages_wire.h"
#include "recordstream/primitives.h"

namespace protocol::held_bounds_test {

// A record with sixteen lists of E, A to P, each a copy of one field of the real record.
template <class E>
struct copies {
  std::vector<E> A, B, C, D, E_, F, G, H, I, J, K, L, M, N, O, P;
};
constexpr size_t kCopies = 16;
using padWorld = copies<snapshot::Bullet>;
using padMap = copies<sim::Rect>;
struct padAck {
  padMap Map;
};
struct padMsg {
  ServerKind Kind = 0;
  std::shared_ptr<padAck> JoinAck;
  std::shared_ptr<padWorld> Snapshot;
};

// Fields named as the real one but for a last letter of their own ("BulletA"), renamed in the
// definitions once written ("Bullets").
#define VEXAL_COPIES(T, stem)                                                                  \
  {stem "A", &T::A}, {stem "B", &T::B}, {stem "C", &T::C}, {stem "D", &T::D}, {stem "E", &T::E_}, \
      {stem "F", &T::F}, {stem "G", &T::G}, {stem "H", &T::H}, {stem "I", &T::I},                  \
      {stem "J", &T::J}, {stem "K", &T::K}, {stem "L", &T::L}, {stem "M", &T::M},                  \
      {stem "N", &T::N}, {stem "O", &T::O}, {stem "P", &T::P}
VEXAL_WIRE_RECORD(padWorld, "snapshot.World", VEXAL_COPIES(padWorld, "Bullet"))
VEXAL_WIRE_RECORD(padMap, "snapshot.MapInfo", VEXAL_COPIES(padMap, "HillZone"))
#undef VEXAL_COPIES
VEXAL_WIRE_RECORD(padAck, "protocol.JoinAck", {"Map", &padAck::Map})
VEXAL_WIRE_RECORD(padMsg, "protocol.ServerMsg", {"Kind", &padMsg::Kind}, {"JoinAck", &padMsg::JoinAck},
                  {"Snapshot", &padMsg::Snapshot})

namespace {

// A server message of kind whose field (1 JoinAck, 2 Snapshot) holds, through the records on its
// way (one for a join answer's map), the copies of one list with these counts, each element an
// empty record of one byte; every copy named as the real field (stem, then 's'). Written by hand:
// the definitions are those of padMsg, renamed; the value is counts and zeros.
std::vector<uint8_t> wire(uint8_t kind, uint64_t field, int via, const std::vector<uint64_t>& counts,
                          const std::string& stem) {
  auto plain = encode(padMsg{}, false);
  EXPECT_TRUE(plain.ok());
  if (!plain.ok()) return {};
  // Every message of the stream but the value, the last.
  const uint8_t* p = plain->data() + 2;
  const uint8_t* end = plain->data() + plain->size();
  const uint8_t* last = p;
  while (p < end) {
    last = p;
    uint64_t n = 0;
    if (recordstream::GetUint(p, end, n) != recordstream::GetStatus::Ok) return {};
    p += n;
  }
  std::vector<uint8_t> out(plain->begin(), plain->begin() + (last - plain->data()));
  for (char c = 'A'; c < static_cast<char>('A' + kCopies); c++) {
    const std::string from = stem + c;
    auto it = std::search(out.begin(), out.end(), from.begin(), from.end());
    EXPECT_NE(it, out.end()) << from;
    if (it != out.end()) *(it + static_cast<std::ptrdiff_t>(stem.size())) = 's';
  }
  // The value's type is the first the stream defines: padMsg's.
  const uint8_t* d = out.data() + 2;
  uint64_t count = 0, negated = 0;
  (void)recordstream::GetUint(d, out.data() + out.size(), count);
  (void)recordstream::GetUint(d, out.data() + out.size(), negated);
  std::vector<uint8_t> value;
  recordstream::PutInt(value, -recordstream::UnZigZag(negated));
  value.insert(value.end(), {1, kind});  // Kind, the first field
  recordstream::PutUint(value, field);
  for (int i = 0; i < via; i++) recordstream::PutUint(value, 1);  // each record's first field
  for (uint64_t n : counts) {
    recordstream::PutUint(value, 1);  // the next copy
    recordstream::PutUint(value, n);
    value.resize(value.size() + n, 0);
  }
  value.resize(value.size() + 2 + static_cast<size_t>(via), 0);  // ends every record opened
  recordstream::PutUint(out, value.size());
  out.insert(out.end(), value.begin(), value.end());
  return out;
}

// n elements in all, in as few copies as their list's count allows.
std::vector<uint64_t> split(uint64_t n, uint64_t most) {
  std::vector<uint64_t> counts;
  for (; n > 0; n -= counts.back()) counts.push_back(std::min(n, most));
  EXPECT_LE(counts.size(), kCopies);
  return counts;
}

// "ok" with the list as the last copy left it, or the error.
std::string outcome(const std::vector<uint8_t>& w, uint64_t last) {
  auto m = DecodeServer(w);
  if (!m.ok()) return m.error().Text();
  const size_t got = m->Snapshot ? m->Snapshot->Bullets.size() : m->JoinAck ? m->JoinAck->Map.HillZones.size() : 0;
  return got == last ? "ok" : "ok, but " + std::to_string(got) + " in the list";
}

std::string pastText(const std::string& field, uint64_t bound) {
  return "recordstream: field " + field + ": decoded values would take more than " + std::to_string(bound) +
         " bytes of memory";
}

// Room below the edge for the records themselves (a join answer's takes a few kB) and the reader's
// own bookkeeping.
constexpr uint64_t kSlack = 16u << 10;

TEST(HeldBounds, ASnapshotIsHeldToASnapshotsBound) {
  const uint64_t each = sizeof(snapshot::Bullet);
  const struct {
    const char* what;
    uint64_t bullets;
    std::string outcome;
  } rows[] = {
      {"at the edge", (kMaxSnapshotHeld - kSlack) / each, "ok"},
      {"past it", kMaxSnapshotHeld / each + 1, pastText("snapshot.World.Bullets", kMaxSnapshotHeld)},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    const std::vector<uint64_t> counts = split(row.bullets, snapshot::kMaxBullets);
    const std::vector<uint8_t> w = wire(ServerSnapshot, 2, 0, counts, "Bullet");
    EXPECT_LT(w.size(), size_t{2} << 20);
    EXPECT_EQ(outcome(w, counts.back()), row.outcome);
  }
}

TEST(HeldBounds, AJoinAnswerIsHeldToAJoinAnswersBound) {
  const uint64_t each = sizeof(sim::Rect);
  const uint64_t copy = 1u << 20;  // 32 MiB each, the one list read again and again
  const struct {
    const char* what;
    uint64_t zones, perCopy;
    std::string outcome;
  } rows[] = {
      {"past a snapshot's bound", kMaxSnapshotHeld / each + 1, copy, "ok"},
      {"at the edge", (kMaxJoinAckHeld - kSlack) / each, copy, "ok"},
      // In one list, refused at its count, before any of it is read.
      {"past it", kMaxJoinAckHeld / each + 1, snapshot::kMaxMapRects,
       pastText("snapshot.MapInfo.HillZones", kMaxJoinAckHeld)},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    const std::vector<uint64_t> counts = split(row.zones, row.perCopy);
    const std::vector<uint8_t> w = wire(ServerJoinAck, 1, 1, counts, "HillZone");
    EXPECT_LT(w.size(), size_t{12} << 20);
    EXPECT_EQ(outcome(w, counts.back()), row.outcome);
  }
}

}  // namespace
}  // namespace protocol::held_bounds_test
