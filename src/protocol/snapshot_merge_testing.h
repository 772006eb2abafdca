// Snapshots whose events the tests of the merge can follow: each marked event is told apart from
// the world's own by its radius, and numbered by its level.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "protocol/messages.h"

namespace protocol::testing {

inline constexpr double kMarked = 4242;

inline sim::Event marked(int64_t n) {
  sim::Event e;
  e.Type = sim::EventFire;
  e.Radius = kMarked;
  e.Level = n;
  return e;
}

// The numbers of the marked events in a snapshot message, in order.
inline std::vector<int64_t> markedIn(const ServerMsg& m) {
  std::vector<int64_t> out;
  if (m.Kind != ServerSnapshot || m.Snapshot == nullptr) return out;
  for (const sim::Event& e : m.Snapshot->Events) {
    if (e.Radius == kMarked) out.push_back(e.Level);
  }
  return out;
}

// The numbers of the marked kills in a snapshot message, in order.
inline std::vector<int64_t> killsIn(const ServerMsg& m) {
  std::vector<int64_t> out;
  if (m.Kind != ServerSnapshot || m.Snapshot == nullptr) return out;
  for (const sim::Event& e : m.Snapshot->Events) {
    if (e.Radius == kMarked && e.Type == sim::EventKill) out.push_back(e.Level);
  }
  return out;
}

// A snapshot of the given tick carrying the marked events, encoded; those numbered in kills are
// kills.
inline std::vector<uint8_t> snapshotWith(const std::vector<int64_t>& marks, uint64_t tick, bool compressed,
                                         const std::vector<int64_t>& kills = {}) {
  ServerMsg m;
  m.Kind = ServerSnapshot;
  m.Snapshot = std::make_shared<snapshot::World>();
  m.Snapshot->Tick = tick;
  for (int64_t n : marks) {
    m.Snapshot->Events.push_back(marked(n));
    if (std::find(kills.begin(), kills.end(), n) != kills.end()) m.Snapshot->Events.back().Type = sim::EventKill;
  }
  // Enough that a compressed envelope is compressed.
  if (!m.Snapshot->Events.empty()) m.Snapshot->Events.front().Killer = std::string(400, 'k');
  std::vector<uint8_t> out;
  EXPECT_TRUE(EncodeServerTo(m, compressed, out).ok());
  return out;
}

}  // namespace protocol::testing
