// What the tileset picture fuzz target checks for any input, shared with the test that replays
// the saved seeds. The input is the tileset an LVL map brings (a BMP; a PNG goes to the PNG
// decoder, which the PNG target covers): decoding never crashes, and a picture that decodes is
// within the texture's sides and holds width x height RGBA pixels.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include "platform/raster.h"
#include "render/map_renderer.h"

namespace fuzzcheck {

// Pictures this large take many milliseconds to allocate; the fuzz target passes them by
// (full=false) so that it keeps its pace, while pictures past the sides are still refused.
inline constexpr uint64_t kQuickBMPPixels = uint64_t{1} << 18;

inline int64_t littleEndian(std::span<const uint8_t> d, size_t at, int bytes) {
  uint64_t v = 0;
  for (int i = bytes - 1; i >= 0; i--) v = v << 8 | d[at + static_cast<size_t>(i)];
  return bytes == 2 ? static_cast<int16_t>(v) : static_cast<int32_t>(v);
}

// The pixels a BMP header claims (old 12-byte headers hold 16-bit sides, later ones 32-bit), 0
// when there is no header.
inline uint64_t bmpClaimedPixels(std::span<const uint8_t> d) {
  if (d.size() < 22 || d[0] != 'B' || d[1] != 'M') return 0;
  const bool core = littleEndian(d, 14, 4) == 12;
  if (d.size() < (core ? 22u : 26u)) return 0;
  const int64_t w = littleEndian(d, 18, core ? 2 : 4), h = littleEndian(d, core ? 20 : 22, core ? 2 : 4);
  return static_cast<uint64_t>(std::llabs(w)) * static_cast<uint64_t>(std::llabs(h));
}

// Empty when all is well, else what went wrong.
inline std::string CheckBMP(std::span<const uint8_t> data, bool full = true) {
  const bool png = data.size() > 7 && data[0] == 137 && data[1] == 'P' && data[2] == 'N' && data[3] == 'G';
  if (!full && png) return "";
  const uint64_t claimed = bmpClaimedPixels(data);
  const uint64_t most = uint64_t{platform::kMaxRasterEdge} * platform::kMaxRasterEdge;
  if (!full && claimed > kQuickBMPPixels && claimed <= most) return "";
  auto r = render::decodeAtlasImage(std::vector<uint8_t>(data.begin(), data.end()));
  if (!r.ok()) return r.error().Text().empty() ? "a picture refused without a reason" : "";
  if (r->W <= 0 || r->H <= 0 || r->W > platform::kMaxRasterEdge || r->H > platform::kMaxRasterEdge) {
    return "a picture beyond the texture's sides decoded";
  }
  if (!r->Valid()) return "a picture's pixels do not cover it";
  return "";
}

}  // namespace fuzzcheck
