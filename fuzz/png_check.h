// What the PNG atlas fuzz target checks for any input, shared with the test that replays the
// saved seeds. The input is the file: decoding never crashes, a picture that decodes holds
// width x height RGBA pixels within the pixel budget, its palette has a flag for every cell and
// at least the classic codes, and the file the map package writes of it decodes to the same
// pixels.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "maps/image.h"
#include "maps/palette.h"

namespace fuzzcheck {

// Pictures this large take many milliseconds to allocate; the fuzz target passes them by
// (full=false) so that it keeps its pace, while pictures past the budget are still refused.
inline constexpr uint64_t kQuickPixels = uint64_t{1} << 18;

inline uint32_t bigEndian32(std::span<const uint8_t> d, size_t at) {
  return uint32_t{d[at]} << 24 | uint32_t{d[at + 1]} << 16 | uint32_t{d[at + 2]} << 8 | d[at + 3];
}

// The pixels a PNG header claims, 0 when the file has no header chunk where it belongs.
inline uint64_t pngClaimedPixels(std::span<const uint8_t> d) {
  if (d.size() < 24 || std::string_view(reinterpret_cast<const char*>(d.data()) + 12, 4) != "IHDR") return 0;
  return uint64_t{bigEndian32(d, 16)} * bigEndian32(d, 20);
}

// The file with every chunk's checksum made right, so that changes inside a chunk reach the
// decoder instead of stopping at the checksum. The bytes past the last whole chunk stay.
inline std::string withChunkSumsFixed(std::span<const uint8_t> d) {
  static const std::array<uint32_t, 256> table = [] {
    std::array<uint32_t, 256> t{};
    for (uint32_t n = 0; n < 256; n++) {
      uint32_t c = n;
      for (int k = 0; k < 8; k++) c = (c & 1) ? 0xedb88320u ^ (c >> 1) : c >> 1;
      t[n] = c;
    }
    return t;
  }();
  std::string out(reinterpret_cast<const char*>(d.data()), d.size());
  size_t at = 8;
  while (at + 12 <= d.size()) {
    const uint64_t len = bigEndian32(d, at);
    if (len > d.size() - at - 12) break;
    uint32_t c = 0xffffffffu;
    for (size_t i = at + 4; i < at + 8 + len; i++) c = table[(c ^ d[i]) & 0xff] ^ (c >> 8);
    c ^= 0xffffffffu;
    const size_t sum = at + 8 + len;
    for (int k = 0; k < 4; k++) out[sum + k] = static_cast<char>(c >> (24 - 8 * k));
    at = sum + 4;
  }
  return out;
}

inline std::string checkPicture(std::string_view file, bool full) {
  base::Result<maps::Image> img = maps::DecodePNG(file);
  if (!img.ok()) return img.error().Text().empty() ? "a picture refused without a reason" : "";
  const uint64_t pixels = static_cast<uint64_t>(img->Width) * static_cast<uint64_t>(img->Height);
  if (img->Width <= 0 || img->Height <= 0 || pixels > static_cast<uint64_t>(maps::kMaxImagePixels)) {
    return "a picture beyond the limits decoded";
  }
  if (img->Pix.size() != pixels * 4) return "a picture's pixels do not cover it";
  const maps::Palette p = maps::paletteFromImage(*img, {}, 0);
  if (p.opaque.size() < static_cast<size_t>(p.cellCount())) return "a palette without a flag for every cell";
  if (p.MaxCode < maps::kClassicMaxCode) return "a palette short of the classic codes";
  if (full || pixels <= kQuickPixels) {
    base::Result<maps::Image> again = maps::DecodePNG(maps::EncodePNG(*img));
    if (!again.ok()) return "the written picture does not decode: " + again.error().Text();
    if (again->Width != img->Width || again->Height != img->Height || again->Pix != img->Pix) {
      return "the written picture decodes to other pixels";
    }
  }
  return "";
}

// Empty when all is well, else what went wrong.
inline std::string CheckPNG(std::span<const uint8_t> data, bool full = true) {
  const uint64_t claimed = pngClaimedPixels(data);
  if (!full && claimed > kQuickPixels && claimed <= static_cast<uint64_t>(maps::kMaxImagePixels)) return "";
  const std::string_view file(reinterpret_cast<const char*>(data.data()), data.size());
  if (std::string why = checkPicture(file, full); !why.empty()) return why;
  const std::string fixed = withChunkSumsFixed(data);
  if (fixed == file) return "";
  return checkPicture(fixed, full);
}

}  // namespace fuzzcheck
