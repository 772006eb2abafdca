/*
 * Cuts, wraps and maps short strings; lengths are counted in bytes and no state is shared.
 */
#include "ui/text.h"

#include "base/utf8.h"

namespace ui {

std::string trunc(std::string_view text, size_t n) {
  if (text.size() <= n) return std::string(text);
  // Below 2 the subtraction would wrap around in size_t, so nothing of the text is kept.
  return std::string(text.substr(0, n < 2 ? 0 : n - 2)) + "..";
}

std::vector<std::string> wrapLines(std::string_view text, size_t width) {
  std::vector<std::string> lines;
  std::string line;
  bool started = false;
  auto addWord = [&](std::string_view word) {
    if (!started) {
      line.assign(word);
      // The 1 is the joining space: at width 7, "abc def" needs 3 + 1 + 3 and fits.
      started = true;
    } else if (line.size() + 1 + word.size() <= width) {
      line += ' ';
      line += word;
    } else {
      lines.push_back(std::move(line));
      line.assign(word);
    }
  };
  size_t wordStart = 0, i = 0;
  bool inWord = false;
  while (i < text.size()) {
    auto [r, size] = base::DecodeRune(text.substr(i));
    // Steps at least one byte, so the loop ends even on a size of 0.
    const size_t n = size > 0 ? static_cast<size_t>(size) : 1;
    const bool space = base::IsSpace(r);
    if (space && inWord) addWord(text.substr(wordStart, i - wordStart));
    if (!space && !inWord) wordStart = i;
    inWord = !space;
    i += n;
  }
  if (inWord) addWord(text.substr(wordStart));
  if (started) lines.push_back(std::move(line));
  return lines;
}

std::string modeKey(std::string_view name) {
  if (name == "ELIMINATION") return "elim";
  if (name == "TEAM DEATHMATCH") return "tdm";
  if (name == "KING OF THE HILL") return "koth";
  return "ffa";
}

}  // namespace ui
