// One line of text as a screen keeps it: no control characters, no surrounding white space, and
// no more characters than it has room for. Chat lines are kept by this rule with 120 characters.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace base {

// text with every character below 32 and DEL dropped, the white space around what is left
// trimmed, and then only the first maxRunes characters kept. Invalid bytes become U+FFFD and
// count as one character. Linear in the length of text, and it allocates for the kept part only.
std::string CutLine(std::string_view text, size_t maxRunes);

}  // namespace base
