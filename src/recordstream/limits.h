#pragma once

#include <cstdint>

namespace recordstream {

// Records nest a handful of levels deep; streams from the network may claim any depth, so both
// directions stop here instead of running out of stack.
inline constexpr int kMaxDepth = 64;

// A stated message length at or above this is refused before anything is read.
inline constexpr uint64_t kMaxMessage = uint64_t{1} << 33;

}  // namespace recordstream
