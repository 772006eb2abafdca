// The hostile server's cases: what it answers a join with, and what it sends every tick.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "hostile_server/frames.h"

namespace hostile {

struct Case {
  std::string name;
  std::string what;  // one line for the table's notes
  Bytes ack;         // the join answer's frame
  // Appends what goes at this tick (0, 1, ...) in one write; runs on the server's writer thread.
  std::function<void(uint64_t tick, Bytes& out)> tick;
};

// Every case by name, in the table's order; each is built only when made.
std::vector<std::string> CaseNames();
// Nullptr for an unknown name.
std::unique_ptr<Case> MakeCase(const std::string& name);

// The smallest count of empty events in a snapshot that the reader refuses, searched by decoding.
uint64_t SmallestRefusedEvents();

// The kills case marks each kill event: Killer is kBigKiller in a big snapshot (kBigBytes or more
// on the wire), kSmallKiller in the newer small one that follows it in the same write; Level is
// the pair's number from 1.
inline constexpr const char* kBigKiller = "big";
inline constexpr const char* kSmallKiller = "small";
inline constexpr uint64_t kPairEvery = 10;  // ticks

}  // namespace hostile
