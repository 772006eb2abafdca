/*
 * Reads UTF-8 text rune by rune from either end and encodes single runes. DecodeRune holds the
 * validity rules, and the other readers build on it. For non-empty input it reports a length of at
 * least 1, which is what lets their loops end, and a bad sequence costs one byte, so decoding
 * resumes at the next.
 */
#include "base/utf8.h"

namespace base {

std::pair<char32_t, int> DecodeRune(std::string_view s) {
  if (s.empty()) return {kRuneError, 0};
  const unsigned char b0 = static_cast<unsigned char>(s[0]);
  if (b0 < 0x80) return {b0, 1};
  int n;
  char32_t r;
  char32_t min;
  // C0 and C1 could only begin overlong forms, so they end in the error branch together with stray
  // continuation bytes.
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    n = 2, r = b0 & 0x1F, min = 0x80;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    n = 3, r = b0 & 0x0F, min = 0x800;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    n = 4, r = b0 & 0x07, min = 0x10000;
  } else {
    return {kRuneError, 1};
  }
  if (s.size() < static_cast<size_t>(n)) return {kRuneError, 1};
  // Each continuation byte adds six bits: E2 98 BA takes r from 0x2 to 0x98 to 0x263A.
  for (int k = 1; k < n; k++) {
    const unsigned char b = static_cast<unsigned char>(s[static_cast<size_t>(k)]);
    if ((b & 0xC0) != 0x80) return {kRuneError, 1};
    r = (r << 6) | (b & 0x3F);
  }
  // Overlong forms can have a correct shape and are caught only here: E0 80 80 decodes to 0, below
  // the minimum of 0x800.
  if (r < min || r > 0x10FFFF || (r >= 0xD800 && r <= 0xDFFF)) return {kRuneError, 1};
  return {r, n};
}

std::pair<char32_t, int> DecodeLastRune(std::string_view s) {
  if (s.empty()) return {kRuneError, 0};
  size_t start = s.size() - 1;
  // Step back over at most three continuation bytes to the start of the last rune.
  for (int k = 0; k < 3 && start > 0 && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80; k++) start--;
  auto [r, n] = DecodeRune(s.substr(start));
  // The rune must end exactly where s ends. For "a" followed by 0x80, start steps back to the "a",
  // whose length 1 leaves the last byte over, so that byte alone is reported as invalid.
  if (start + static_cast<size_t>(n) != s.size()) return {kRuneError, 1};
  return {r, n};
}

void EncodeRune(std::string* out, char32_t r) {
  if (r > 0x10FFFF || (r >= 0xD800 && r <= 0xDFFF)) r = kRuneError;
  if (r < 0x80) {
    out->push_back(static_cast<char>(r));
  } else if (r < 0x800) {
    out->push_back(static_cast<char>(0xC0 | (r >> 6)));
    out->push_back(static_cast<char>(0x80 | (r & 0x3F)));
  } else if (r < 0x10000) {
    out->push_back(static_cast<char>(0xE0 | (r >> 12)));
    out->push_back(static_cast<char>(0x80 | ((r >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (r & 0x3F)));
  } else {
    out->push_back(static_cast<char>(0xF0 | (r >> 18)));
    out->push_back(static_cast<char>(0x80 | ((r >> 12) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | ((r >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (r & 0x3F)));
  }
}

size_t RuneCount(std::string_view s) {
  size_t count = 0;
  while (!s.empty()) {
    s.remove_prefix(static_cast<size_t>(DecodeRune(s).second));
    count++;
  }
  return count;
}

bool ValidUTF8(std::string_view s) {
  while (!s.empty()) {
    auto [r, n] = DecodeRune(s);
    // The length separates a bad byte from a genuine U+FFFD in the text, which decodes with length
    // 3.
    if (r == kRuneError && n == 1) return false;
    s.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

bool IsSpace(char32_t r) {
  switch (r) {
    case '\t': case '\n': case '\v': case '\f': case '\r': case ' ':
    case 0x85: case 0xA0: case 0x1680: case 0x2028: case 0x2029: case 0x202F: case 0x205F: case 0x3000:
      return true;
    default:
      return r >= 0x2000 && r <= 0x200A;
  }
}

// The result is a view into the caller's bytes and lives no longer than they do. An invalid byte
// decodes to U+FFFD, which is not white space, so trimming stops there.
std::string_view TrimSpace(std::string_view s) {
  while (!s.empty()) {
    auto [r, n] = DecodeRune(s);
    if (!IsSpace(r)) break;
    s.remove_prefix(static_cast<size_t>(n));
  }
  while (!s.empty()) {
    auto [r, n] = DecodeLastRune(s);
    if (!IsSpace(r)) break;
    s.remove_suffix(static_cast<size_t>(n));
  }
  return s;
}

}  // namespace base
