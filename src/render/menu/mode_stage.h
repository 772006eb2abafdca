// The game-mode page's table and the small rules of staging a mode: default targets, the bounds
// a step button keeps a value in, and the signed labels of the steps.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace render {

struct modeEntry {
  std::string_view key;
  std::string_view label;        // the arena's display name
  std::string_view targetLabel;  // empty for free-for-all, which has no target
};

inline constexpr std::array<modeEntry, 4> kModes = {{
    {"ffa", "FREE-FOR-ALL", ""},
    {"tdm", "TEAM DEATHMATCH", "KILLS TO WIN"},
    {"koth", "KING OF THE HILL", "SECONDS TO HOLD"},
    {"elim", "ELIMINATION", "LIVES EACH"},
}};

inline constexpr std::array<int64_t, 6> kTargetSteps = {-10, -5, -1, 1, 5, 10};
inline constexpr std::array<int64_t, 4> kPrizeSteps = {-500, -100, 100, 500};
// Upper bound of a staged target or prize changed by a step button.
inline constexpr int64_t kModeValueMax = int64_t{1} << 30;

// 20 for "tdm", 3 for "elim", 60 for "koth", 0 for anything else.
int64_t defaultModeTarget(std::string_view key);
// 5 for "koth", 1 for anything else.
int64_t modeTargetMin(std::string_view key);
int64_t clampInt(int64_t v, int64_t lo, int64_t hi);
// v + step limited to [lo, hi]; a sum past the integer range counts as past the bound.
int64_t stepClamped(int64_t v, int64_t step, int64_t lo, int64_t hi);
// Decimal, with a leading "+" when n > 0: "+10", "-5", "0".
std::string signedText(int64_t n);
// The target label of a key; empty for free-for-all and unknown keys.
std::string_view modeTargetLabel(std::string_view key);

}  // namespace render
