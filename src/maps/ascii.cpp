/*
 * Reads a map drawn as text: optional "key: value" header lines, then rows in which known glyphs
 * become placements. ParsePlacementsASCII turns the text into placements with a name and tile
 * size, and ParseASCII hands these to CompileScaled. The header ends at the first blank line or
 * the first line without a colon.
 */
#include "base/format.h"
#include "base/utf8.h"
#include "maps/compile.h"
#include "maps/readers.h"
#include "maps/textnum.h"

namespace maps {

namespace {

constexpr size_t kMaxLine = 1 << 20;

bool equalFold(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); i++) {
    const char x = a[i] >= 'A' && a[i] <= 'Z' ? static_cast<char>(a[i] + 32) : a[i];
    const char y = b[i] >= 'A' && b[i] <= 'Z' ? static_cast<char>(b[i] + 32) : b[i];
    if (x != y) return false;
  }
  return true;
}

}  // namespace

base::Result<Parsed> ParsePlacementsASCII(std::string_view data) {
  Parsed out;
  bool header = true;
  int64_t row = 0;
  size_t pos = 0;
  int64_t lineNo = 0;
  while (pos < data.size()) {
    size_t nl = data.find('\n', pos);
    const size_t end = nl == std::string_view::npos ? data.size() : nl;
    std::string_view line = data.substr(pos, end - pos);
    pos = nl == std::string_view::npos ? data.size() : nl + 1;
    lineNo++;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.size() > kMaxLine) {
      return base::Error(base::Sprintf("line %d is longer than %d bytes", lineNo, kMaxLine));
    }
    if (header) {
      // This blank line only separates and is not counted as a row; later blank lines are empty
      // rows of the map.
      if (base::TrimSpace(line).empty()) {
        header = false;
        continue;
      }
      // A first map row that contains a colon needs a blank line before it, or it is read as
      // header.
      const size_t colon = line.find(':');
      if (colon != std::string_view::npos) {
        const std::string_view key = base::TrimSpace(line.substr(0, colon));
        const std::string_view value = base::TrimSpace(line.substr(colon + 1));
        if (equalFold(key, "name")) {
          out.Name = std::string(value);
        } else if (equalFold(key, "tilesize")) {
          auto ts = parseDecimal(value);
          // A value that fails to parse or is not positive leaves the tile size at its default.
          if (ts && *ts > 0) out.TileSize = *ts;
        }
        continue;
      }
      header = false;
    }
    if (row > INT32_MAX) break;
    for (size_t col = 0; col < line.size();) {
      auto [r, n] = base::DecodeRune(line.substr(col));
      if (n <= 0) n = 1;
      if (auto def = DefByGlyph(r)) {
        int64_t x = static_cast<int64_t>(col), y = row;
        // The glyph marks the middle, so the placement moves up and left by half the size: with a
        // Size of 5, column 10 becomes 8.
        if (def->Role == RoleWormhole) {
          x -= def->Size / 2;
          y -= def->Size / 2;
        }
        out.Placements.push_back({{x, y}, def->Code});
      }
      col += static_cast<size_t>(n);
    }
    row++;
  }
  return out;
}

base::Result<Map> ParseASCII(std::string_view data) {
  auto parsed = ParsePlacementsASCII(data);
  if (!parsed.ok()) return parsed.error();
  return CompileScaled(std::move(parsed->Name), parsed->Placements, parsed->TileSize);
}

}  // namespace maps
