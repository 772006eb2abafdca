// What one frame's events may cost the effects: a server can send them in any number.
#pragma once

#include <cstddef>

namespace render {

// Events one refresh reacts to at most; past it the newest are kept, kills first, and the rest
// let go. A real match's frame brings tens, a merge after a stall up to 4,096 of which the oldest
// sparks and sounds are worth nothing. Kills cost a feed line and a flash: every one the client
// kept is reacted to, but each counts against the budget, down to a share the rest always have,
// so a flood of kills neither silences the sounds and effects nor adds to what they cost.
inline constexpr size_t kEventBudget = 2048;
inline constexpr size_t kOtherEventShare = kEventBudget / 8;

}  // namespace render
