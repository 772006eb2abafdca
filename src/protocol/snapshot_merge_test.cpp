#include "protocol/snapshot_merge.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>

#include "protocol/snapshot_merge_testing.h"

namespace protocol {
namespace {

using namespace testing;
using Bytes = std::vector<uint8_t>;

Bytes refusal() {
  Bytes out;
  ServerMsg m{.Kind = ServerReject, .Reject = std::make_shared<RejectMsg>(RejectMsg{"server busy"})};
  EXPECT_TRUE(EncodeServerTo(m, false, out).ok());
  return out;
}

// A dropped message that is no snapshot carries nothing; a next one that is none is left alone.
TEST(SnapshotMerge, DroppedEventsGoFirstAndTheEnvelopeStaysAsItCame) {
  for (const bool compressed : {false, true}) {
    SCOPED_TRACE(compressed ? "compressed" : "plain");
    std::vector<Bytes> dropped = {snapshotWith({1, 2}, 1, compressed), refusal(),
                                  snapshotWith({3}, 2, !compressed)};
    Bytes next = snapshotWith({4, 5}, 3, compressed);
    ASSERT_TRUE(MergeSnapshotEvents(dropped, next));
    EXPECT_EQ(next[1], compressed ? 1 : 0);
    auto m = DecodeServer(next);
    ASSERT_TRUE(m.ok()) << m.error().Text();
    EXPECT_EQ(m->Snapshot->Tick, 3u);
    EXPECT_EQ(markedIn(*m), (std::vector<int64_t>{1, 2, 3, 4, 5}));
  }
  Bytes next = refusal();
  std::vector<Bytes> dropped = {snapshotWith({1}, 1, true)};
  EXPECT_FALSE(MergeSnapshotEvents(dropped, next));
  EXPECT_EQ(next, refusal());
}

// Carried over and over, a snapshot keeps at most kMaxMergedEvents events: its own always, of
// those carried the newest.
TEST(SnapshotMerge, MergedEventsAreBoundedOldestCarriedFirstToGo) {
  struct Case {
    const char* name;
    size_t carried, own;
  } cases[] = {
      {"all fit", kMaxMergedEvents - 10, 10},
      {"carried cut", kMaxMergedEvents, 10},
      {"own past the bound", 5, kMaxMergedEvents + 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<int64_t> carried(c.carried), own(c.own);
    std::iota(carried.begin(), carried.end(), 1);
    std::iota(own.begin(), own.end(), static_cast<int64_t>(c.carried) + 1);
    std::vector<Bytes> dropped = {snapshotWith(carried, 1, true)};
    Bytes next = snapshotWith(own, 2, true);
    ASSERT_TRUE(MergeSnapshotEvents(dropped, next));
    auto m = DecodeServer(next);
    ASSERT_TRUE(m.ok()) << m.error().Text();
    const size_t keep = std::min(c.carried, c.own >= kMaxMergedEvents ? 0 : kMaxMergedEvents - c.own);
    std::vector<int64_t> want(carried.end() - static_cast<std::ptrdiff_t>(keep), carried.end());
    want.insert(want.end(), own.begin(), own.end());
    EXPECT_EQ(markedIn(*m), want);
  }
}

// Of several dropped ones, the bound keeps the newest events whole snapshots at a time and cuts
// the oldest one it reaches; those older than it add nothing, even when they are no snapshot.
TEST(SnapshotMerge, TheBoundCutsInsideTheOldestDroppedItReaches) {
  const int64_t room = static_cast<int64_t>(kMaxMergedEvents) - 2;
  std::vector<int64_t> older(10), cut(20), newest(static_cast<size_t>(room - 5));
  std::iota(older.begin(), older.end(), 1);
  std::iota(cut.begin(), cut.end(), 11);
  std::iota(newest.begin(), newest.end(), 31);
  std::vector<Bytes> dropped = {refusal(), snapshotWith(older, 1, true), snapshotWith(cut, 2, false),
                                snapshotWith({}, 3, true), snapshotWith(newest, 4, true)};
  Bytes next = snapshotWith({0, 0}, 5, true);
  ASSERT_TRUE(MergeSnapshotEvents(dropped, next));
  auto m = DecodeServer(next);
  ASSERT_TRUE(m.ok()) << m.error().Text();
  std::vector<int64_t> want(cut.end() - 5, cut.end());
  want.insert(want.end(), newest.begin(), newest.end());
  want.insert(want.end(), {0, 0});
  EXPECT_EQ(markedIn(*m), want);
}

}  // namespace
}  // namespace protocol
