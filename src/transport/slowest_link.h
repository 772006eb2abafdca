// The slowest link the game supports, in bytes of messages a second: what a 1 Mbit/s link carries
// of them (125 kB/s less its packets' headers and the acknowledgements of what goes the other way),
// with room. Every clock that judges a peer's progress reads this one figure: the transport, the
// client and the host alike. The largest map's answer (some 20 MB on the wire) comes over it in
// under three and a half minutes.
#pragma once

#include <cstdint>

namespace transport {

inline constexpr uint64_t kSlowestLink = 100'000;

}  // namespace transport
