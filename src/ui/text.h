// Small text routines of the interface: shortening, greedy word wrap, and the mode key of a
// game mode's display name.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace ui {

// A text longer than n bytes becomes its first n - 2 bytes and ".." (the cut counts bytes).
std::string trunc(std::string_view text, size_t n);
// Words split at runs of Unicode white space, joined by single spaces into lines of at most
// width bytes; a longer word stands alone on its line. No words, no lines.
std::vector<std::string> wrapLines(std::string_view text, size_t width);
// "elim", "tdm", "koth" or "ffa" for a mode's display name.
std::string modeKey(std::string_view name);

}  // namespace ui
