#include "base/line.h"

#include "base/utf8.h"

namespace base {

std::string CutLine(std::string_view text, size_t maxRunes) {
  std::string out;
  size_t kept = 0;
  // Bytes of out up to its last character that is not white space: trailing blanks are dropped
  // only when nothing but blanks and control characters follows them in text.
  size_t solid = 0;
  while (!text.empty()) {
    auto [r, size] = DecodeRune(text);
    text.remove_prefix(size > 0 ? static_cast<size_t>(size) : 1);
    if (r < 32 || r == 127) continue;
    const bool space = IsSpace(r);
    if (kept == 0 && space) continue;  // leading white space
    if (kept == maxRunes) {
      // Full: one more character that is not white space keeps the blanks at the end of out.
      if (!space) {
        solid = out.size();
        break;
      }
      continue;
    }
    EncodeRune(&out, r);
    kept++;
    if (!space) solid = out.size();
  }
  out.resize(solid);
  return out;
}

}  // namespace base
