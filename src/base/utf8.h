// UTF-8 decoding and white-space trimming as the text formats of the system need them.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

namespace base {

inline constexpr char32_t kRuneError = 0xFFFD;

// The first rune of s and its length in bytes. An empty s gives (kRuneError, 0); an invalid or
// truncated sequence, an overlong form or a surrogate gives (kRuneError, 1).
std::pair<char32_t, int> DecodeRune(std::string_view s);
// The last rune of s and its length in bytes, with the same rules.
std::pair<char32_t, int> DecodeLastRune(std::string_view s);
// Appends the UTF-8 form of r (invalid runes become U+FFFD).
void EncodeRune(std::string* out, char32_t r);
// Number of runes, counting each invalid byte as one.
size_t RuneCount(std::string_view s);
bool ValidUTF8(std::string_view s);

// Unicode white space: \t \n \v \f \r, space, U+0085, U+00A0 and the Zs/Zl/Zp spaces.
bool IsSpace(char32_t r);
std::string_view TrimSpace(std::string_view s);

}  // namespace base
