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

// Carried over and over, a snapshot with no kills keeps at most kMaxMergedEvents events, or its
// own number when that is more: its own first, of those carried the newest.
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

// Every kill is kept past the bound, in the order they happened: what goes is the rest, the oldest
// first, of those carried and then of next's own; past the bound in kills alone, the newest kills.
TEST(SnapshotMerge, KillsAreKeptFirstAndInOrder) {
  constexpr int64_t kBound = static_cast<int64_t>(kMaxMergedEvents);
  // Snapshots of n marked events numbered on from first, the kills among them every kill-th.
  struct Snap {
    int64_t first, n, every;
  };
  struct Case {
    const char* name;
    std::vector<Snap> dropped;
    Snap own;
    size_t kept;       // events in the merged snapshot
    int64_t oldestRest;  // the oldest marked event kept that is no kill
  } cases[] = {
      // 200 snapshots of 100 events with a kill each (the first): 20,000 events, 200 kills. The
      // 3,896 others kept are next's 10, the 99 of each of the newest 39 dropped and 25 of the
      // one before (numbered from 16,000).
      {"a burst of small ones", {}, {20000, 10, 0}, size_t(kBound), 16075},
      {"next at its own bound", {{0, 3, 1}}, {3, kBound + 100, 0}, size_t(kBound + 100), 3 + 3},
      {"kills past the bound", {{0, kBound + 50, 1}}, {kBound + 50, 10, 0}, size_t(kBound), -1},
  };
  for (int64_t i = 0; i < 200; i++) cases[0].dropped.push_back({i * 100, 100, 100});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<int64_t> wantKills, all;
    auto encode = [&](const Snap& s, uint64_t tick) {
      std::vector<int64_t> marks(static_cast<size_t>(s.n)), kills;
      std::iota(marks.begin(), marks.end(), s.first);
      for (int64_t m : marks) {
        if (s.every > 0 && (m - s.first) % s.every == 0) kills.push_back(m);
      }
      wantKills.insert(wantKills.end(), kills.begin(), kills.end());
      return snapshotWith(marks, tick, true, kills);
    };
    std::vector<Bytes> dropped;
    for (size_t i = 0; i < c.dropped.size(); i++) dropped.push_back(encode(c.dropped[i], i + 1));
    Bytes next = encode(c.own, c.dropped.size() + 1);
    ASSERT_TRUE(MergeSnapshotEvents(dropped, next));
    auto m = DecodeServer(next);
    ASSERT_TRUE(m.ok()) << m.error().Text();
    const std::vector<int64_t> kept = markedIn(*m), kills = killsIn(*m);
    EXPECT_EQ(kept.size(), c.kept);
    if (wantKills.size() > c.kept) wantKills.erase(wantKills.begin(), wantKills.end() - static_cast<std::ptrdiff_t>(c.kept));
    EXPECT_EQ(kills, wantKills);
    EXPECT_TRUE(std::is_sorted(kept.begin(), kept.end()));
    // The rest kept are the newest ones: everything from the oldest kept on that is no kill.
    std::vector<int64_t> rest;
    std::set_difference(kept.begin(), kept.end(), kills.begin(), kills.end(), std::back_inserter(rest));
    if (c.oldestRest < 0) {
      EXPECT_TRUE(rest.empty());
    } else {
      ASSERT_FALSE(rest.empty());
      EXPECT_EQ(rest.front(), c.oldestRest);
      EXPECT_EQ(rest.back(), c.own.first + c.own.n - 1);
    }
  }
}

}  // namespace
}  // namespace protocol
