// What one frame's events may cost the effects: a server can send them in any number.
#pragma once

#include <cstddef>

namespace render {

// Events other than kills one refresh reacts to at most; past it the newest are kept and the rest
// let go. Kills come on top, every one the client kept (the feed, the reward flash and the death
// tip), so a flood of kills never silences the sparks and sounds. A real match's frame brings
// tens, a merge after a stall up to 4,096 of which the oldest sparks and sounds are worth nothing.
inline constexpr size_t kEventBudget = 2048;

}  // namespace render
