/*
 * Turns LVL bytes into a compiled map. A leading BMP or elvl header gives the offset where the
 * tile words start, and an elvl one may also carry a tile size. The words from there on become
 * placements for CompileScaled, the one step that can refuse a file. A BMP is then copied out as
 * the atlas.
 */
#include <cstring>

#include "base/utf8.h"
#include "maps/compile.h"
#include "maps/readers.h"
#include "maps/textnum.h"

namespace maps {

namespace {

// Needs at + 4 <= d.size(). The uint8_t casts keep a signed char from smearing its sign bit over
// the higher bytes.
uint32_t le32(std::string_view d, size_t at) {
  return static_cast<uint32_t>(static_cast<uint8_t>(d[at])) |
         static_cast<uint32_t>(static_cast<uint8_t>(d[at + 1])) << 8 |
         static_cast<uint32_t>(static_cast<uint8_t>(d[at + 2])) << 16 |
         static_cast<uint32_t>(static_cast<uint8_t>(d[at + 3])) << 24;
}

bool startsBMP(std::string_view d) { return d.size() >= 14 && d.substr(0, 2) == "BM"; }

}  // namespace

double elvlTileSize(std::string_view data, uint64_t headerLen) {
  const uint64_t end = std::min<uint64_t>(headerLen, data.size());
  uint64_t at = 12;
  while (at + 8 <= end) {
    const std::string_view type = data.substr(at, 4);
    const uint64_t len = le32(data, at + 4);
    const uint64_t body = at + 8;
    // The loop condition gives body <= end, so this subtraction cannot wrap.
    if (len > end - body) break;
    if (type == "ATTR") {
      std::string_view text = data.substr(body, len);
      constexpr std::string_view key = "tilesize=";
      if (text.substr(0, key.size()) == key) {
        auto v = parseDecimal(base::TrimSpace(text.substr(key.size())));
        if (v && *v > 0) return *v;
      }
    }
    // Bodies are padded to 4 bytes: a len of 13 advances by 16.
    at = body + (len + 3) / 4 * 4;
  }
  return 0;
}

Parsed ParsePlacementsLVL(std::string_view data) {
  Parsed out;
  uint64_t skip = 0;
  if (startsBMP(data)) {
    skip = le32(data, 2);
  } else if (data.size() >= 12 && data.substr(0, 4) == "elvl") {
    skip = le32(data, 4);
    const double ts = elvlTileSize(data, skip);
    if (ts > 0) out.TileSize = ts;
  }
  // An offset past the end would wrap the subtraction below; the whole file is read as tile words
  // instead.
  if (skip > data.size()) skip = 0;
  out.Placements.reserve((data.size() - skip) / 4);
  for (uint64_t at = skip; at + 4 <= data.size(); at += 4) {
    // For example, 0x01000005 is code 1 at (5, 0).
    const uint32_t w = le32(data, at);
    const auto code = static_cast<TileType>(w >> 24);
    if (code == 0) continue;
    out.Placements.push_back({{static_cast<int64_t>(w & 0xFFF), static_cast<int64_t>((w >> 12) & 0xFFF)}, code});
  }
  return out;
}

base::Result<Map> ParseLVL(std::string_view data) {
  Parsed parsed = ParsePlacementsLVL(data);
  auto m = CompileScaled("", parsed.Placements, parsed.TileSize);
  if (!m.ok()) return m;
  if (startsBMP(data)) {
    const uint32_t len = le32(data, 2);
    if (len >= 14 && len <= data.size()) m->Tileset = std::string(data.substr(0, len));
  }
  return m;
}

}  // namespace maps
