// The tileset picture fuzz target's saved inputs, replayed with the same checks on every test
// run. With VEXAL_WRITE_FUZZ_SEEDS=1 the test first writes the seeds again: tiny BMPs of each
// depth the decoder reads, bottom-up and top-down, with the old and the usual header.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "../../fuzz/bmp_check.h"
#include "../../fuzz/corpus_files.h"

namespace render {
namespace {

namespace fs = std::filesystem;

fs::path corpusDir() { return fuzzcheck::CorpusDir("bmp"); }

struct bmpSpec {
  int width, height, depth;          // a negative height stores the top row first
  std::vector<uint8_t> rows;         // packed rows, the writer pads each to 4 bytes
  std::vector<uint32_t> palette{};   // 0x00RRGGBB
  std::vector<uint32_t> masks{};     // red, green, blue bit fields
  bool core = false;                 // the old 12-byte header with 16-bit sides
};

void put(std::string& out, uint64_t v, int bytes) {
  for (int i = 0; i < bytes; i++) out.push_back(static_cast<char>(v >> (8 * i)));
}

std::string writeBMP(const bmpSpec& s) {
  const int rows = s.height < 0 ? -s.height : s.height;
  const size_t packed = (static_cast<size_t>(s.width) * s.depth + 7) / 8;
  const size_t stride = (packed + 3) / 4 * 4;
  const size_t header = s.core ? 12 : 40 + 4 * s.masks.size();
  const size_t offset = 14 + header + s.palette.size() * (s.core ? 3 : 4);
  std::string out = "BM";
  put(out, offset + stride * rows, 4);
  put(out, 0, 4);
  put(out, offset, 4);
  if (s.core) {
    put(out, 12, 4), put(out, s.width, 2), put(out, s.height, 2), put(out, 1, 2), put(out, s.depth, 2);
  } else {
    put(out, 40, 4), put(out, s.width, 4), put(out, static_cast<uint32_t>(s.height), 4), put(out, 1, 2);
    put(out, s.depth, 2), put(out, s.masks.empty() ? 0 : 3, 4), put(out, stride * rows, 4);
    put(out, 2835, 4), put(out, 2835, 4), put(out, s.palette.size(), 4), put(out, 0, 4);
    for (uint32_t m : s.masks) put(out, m, 4);
  }
  for (uint32_t c : s.palette) put(out, c, s.core ? 3 : 4);
  for (int y = 0; y < rows; y++) {
    out.append(reinterpret_cast<const char*>(s.rows.data()) + y * packed, packed);
    out.append(stride - packed, '\0');
  }
  return out;
}

void writeSeeds() {
  fs::create_directories(corpusDir());
  auto write = [](const std::string& name, const bmpSpec& s) {
    std::ofstream(corpusDir() / name, std::ios::binary) << writeBMP(s);
  };
  write("bmp-24", {3, 2, 24, {255, 0, 0, 0, 255, 0, 0, 0, 255, 9, 8, 7, 6, 5, 4, 3, 2, 1}});
  write("bmp-32-fields-top-down",
        {2, -2, 32, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16},
         {}, {0x00ff0000, 0x0000ff00, 0x000000ff}});
  write("bmp-16", {3, 1, 16, {0x1f, 0x00, 0xe0, 0x03, 0x00, 0x7c}});
  write("bmp-8-palette", {4, 2, 8, {0, 1, 2, 1, 2, 1, 0, 0}, {0x000000, 0xff8040, 0x102030}});
  write("bmp-4-palette", {5, 1, 4, {0x01, 0x23, 0x10}, {0x000000, 0xffffff, 0x808080, 0x00ff00}});
  // The header's promise of 2,561 x 6,402 pixels in a 25-byte file (found by the fuzzer: it
  // decoded to a whole picture of zeros).
  std::ofstream(corpusDir() / "refused-cut-short-core", std::ios::binary)
      << std::string("BM(\x01\0\0\0\0\0\0 \0\0\0\x0c\0\0\0\x01\x0a\x02\x19\x01\0\x01", 25);
  write("bmp-1-core", {10, 2, 1, {0b10110011, 0b01000000, 0b01001100, 0b10000000}, {0x000000, 0xffffff}, {}, true});
}

TEST(FuzzSeeds, BMPSeedsDecodeWithinTheTexture) {
  if (fuzzcheck::WritingSeeds()) writeSeeds();
  int n = 0;
  for (const auto& [name, b] : fuzzcheck::ReadCorpus("bmp")) {
    EXPECT_EQ(fuzzcheck::CheckBMP(b), "") << name;
    // Seeds named "bmp-" are golden files: they decode to the size their header claims.
    if (name.starts_with("bmp-")) {
      auto r = decodeAtlasImage(b);
      ASSERT_TRUE(r.ok()) << name << ": " << r.error().Text();
      EXPECT_EQ(static_cast<uint64_t>(r->W) * r->H, fuzzcheck::bmpClaimedPixels(b)) << name;
    }
    // Findings kept as "refused-": files cut short of the rows their header promises.
    if (name.starts_with("refused-")) {
      EXPECT_FALSE(decodeAtlasImage(b).ok()) << name;
    }
    n++;
  }
  EXPECT_GE(n, 5);
}

}  // namespace
}  // namespace render
