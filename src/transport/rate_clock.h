// Progress counts at a rate. A frame still arriving is its peer's progress only while it keeps to
// what the slowest link the game supports (kSlowestLink) would have carried of it since its first
// byte, a grace after: what comes slower than that is no progress, so a peer that trickles a byte
// now and then holds the other side no longer than one that sends nothing. Every clock that
// judges a peer by what arrives from it reads this one: the client's silence and no-view rules,
// and a join's wait for its answer.
#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "transport/conn.h"

namespace transport {

// A frame's first seconds may come slower than its link carries (the sender's slow start, a lost
// packet sent again): it is held to the slowest link's pace only after this.
inline constexpr std::chrono::seconds kPaceGrace{4};

// When the slowest link would have carried as much of the frame now arriving as has come of it,
// the grace included; none between frames.
std::optional<std::chrono::steady_clock::time_point> PacedUntil(const Arrived& a);

// When the peer last made progress: when its last byte came, unless the frame now arriving has
// fallen behind the slowest link, when it is PacedUntil. Never later than a.At.
std::chrono::steady_clock::time_point ProgressAt(const Arrived& a);

// Whether the frame now arriving has fallen behind the slowest link by t.
bool Behind(const Arrived& a, std::chrono::steady_clock::time_point t);

// What came of the frame now arriving by t, for words: "12 of a message's 8000000 bytes in 14 s,
// where the game needs 100 kB/s".
std::string BehindWords(const Arrived& a, std::chrono::steady_clock::time_point t);

}  // namespace transport
