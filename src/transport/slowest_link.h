// The slowest link the game supports, in bytes of messages a second: what a 1 Mbit/s link carries
// of them (125 kB/s less its packets' headers and the acknowledgements of what goes the other way),
// with room. Every clock that judges a peer's progress reads this one figure: the transport, the
// client and the host alike. The largest map's answer (some 20 MB on the wire) comes over it in
// under three and a half minutes.
#pragma once

#include <chrono>
#include <cstdint>

namespace transport {

inline constexpr uint64_t kSlowestLink = 100'000;

// How long the slowest link takes to carry this many bytes: capped far beyond any clock's reach,
// so that no count of bytes overflows a time point it is added to.
inline std::chrono::nanoseconds SlowestLinkCarries(uint64_t bytes) {
  constexpr uint64_t kPerByte = 1'000'000'000 / kSlowestLink;
  constexpr uint64_t kCap = uint64_t{1} << 60;
  return std::chrono::nanoseconds(static_cast<int64_t>(bytes > kCap / kPerByte ? kCap : bytes * kPerByte));
}

// How far progress of bytes over since (the time since the clock started) falls behind what the
// slowest link would have carried after a grace: the time since that link would have carried as
// much, past the grace; negative while the progress keeps within. What comes, or is acknowledged,
// slower than that is no progress.
inline std::chrono::nanoseconds BehindSlowestLink(std::chrono::nanoseconds since, uint64_t bytes,
                                                  std::chrono::nanoseconds grace) {
  return since - grace - SlowestLinkCarries(bytes);
}

}  // namespace transport
