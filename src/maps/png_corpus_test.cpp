// The PNG atlas fuzz target's saved inputs, replayed with the same checks on every test run.
// With VEXAL_WRITE_FUZZ_SEEDS=1 the test first writes the seeds again: a small atlas as the map
// package writes it, and tiny pictures of the other colour types, depths and interlacing.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "../../fuzz/corpus_files.h"
#include "../../fuzz/png_check.h"
#include "maps/png_write_test.h"

namespace maps {
namespace {

namespace fs = std::filesystem;

fs::path corpusDir() { return fuzzcheck::CorpusDir("png"); }

void writeSeed(const std::string& name, const std::string& file) {
  ASSERT_FALSE(file.empty()) << name;
  std::ofstream(corpusDir() / name, std::ios::binary) << file;
}

void writeSeeds() {
  fs::create_directories(corpusDir());
  // Two cells, the first opaque, the second clear.
  Image atlas = Image::New(32, 16);
  for (int y = 0; y < 16; y++) {
    for (int x = 0; x < 16; x++) {
      uint8_t* p = atlas.At(x, y);
      p[0] = static_cast<uint8_t>(x * 16), p[1] = static_cast<uint8_t>(y * 16), p[2] = 128, p[3] = 255;
    }
  }
  writeSeed("png-atlas", EncodePNG(atlas));
  writeSeed("png-palette-keyed", writePNG({3, 2, 4, PNG_COLOR_TYPE_PALETTE, {0x01, 0x20, 0x12, 0x00}, std::nullopt,
                                           {{9, 8, 7}, {128, 64, 32}, {0, 0, 0}}, {0, 200}}));
  writeSeed("png-grey1-gamma", writePNG({9, 1, 1, PNG_COLOR_TYPE_GRAY, {0b10110010, 0b10000000}, 1.0}));
  writeSeed("png-grey-alpha16", writePNG({1, 2, 16, PNG_COLOR_TYPE_GRAY_ALPHA, {0x80, 0xff, 0x40, 0x00, 1, 2, 3, 4}}));
  writeSeed("png-rgb16-interlaced", writePNG({3, 3, 16, PNG_COLOR_TYPE_RGB,
                                              std::vector<uint8_t>(3 * 3 * 6, 0x5a), std::nullopt, {}, {}, true}));
}

TEST(FuzzSeeds, PNGSeedsDecodeAndWriteBack) {
  if (fuzzcheck::WritingSeeds()) writeSeeds();
  int n = 0;
  for (const auto& [name, b] : fuzzcheck::ReadCorpus("png")) {
    EXPECT_EQ(fuzzcheck::CheckPNG(b), "") << name;
    // Seeds named "png-" are golden files: they decode.
    if (name.starts_with("png-")) {
      auto img = DecodePNG(std::string_view(reinterpret_cast<const char*>(b.data()), b.size()));
      EXPECT_TRUE(img.ok()) << name << ": " << (img.ok() ? "" : img.error().Text());
    }
    n++;
  }
  EXPECT_GE(n, 5);
}

// A changed byte inside a chunk, its checksum made right again, reaches the decoder.
TEST(FuzzSeeds, ChunkSumsAreMadeRight) {
  std::string file = EncodePNG(Image::New(2, 2));
  std::vector<uint8_t> bytes(file.begin(), file.end());
  EXPECT_EQ(fuzzcheck::withChunkSumsFixed(bytes), file);
  bytes[16 + 3] = 1;  // width 2 -> 1: the header's checksum no longer holds
  EXPECT_FALSE(DecodePNG(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size())).ok());
  // Rows of zeros read as any width: the changed file decodes once its checksums are right.
  auto got = DecodePNG(fuzzcheck::withChunkSumsFixed(bytes));
  ASSERT_TRUE(got.ok()) << got.error().Text();
  EXPECT_EQ(got->Width, 1);
  EXPECT_EQ(got->Height, 2);
}

}  // namespace
}  // namespace maps
