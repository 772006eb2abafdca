// The fuzz target's saved inputs, replayed with the same checks on every test run.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "../../fuzz/recordstream_check.h"

namespace {

TEST(FuzzSeeds, RecordStreamSeedsReadAndRoundTrip) {
  std::filesystem::path dir = std::filesystem::path(VEXAL_SOURCE_DIR) / "fuzz/corpus/recordstream";
  int n = 0;
  for (const auto& e : std::filesystem::directory_iterator(dir)) {
    std::ifstream f(e.path(), std::ios::binary);
    std::vector<uint8_t> b((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    EXPECT_EQ(fuzzcheck::CheckRecordStream(b), "") << e.path();
    // Every seed is a golden stream: it reads into one of the records.
    rstest::Tree t;
    rstest::ClientMsg m;
    rstest::MapFile mf;
    rstest::Input in;
    EXPECT_TRUE(recordstream::DecodeInto(std::span<const uint8_t>(b), t).ok() ||
                recordstream::DecodeInto(std::span<const uint8_t>(b), m).ok() ||
                recordstream::DecodeInto(std::span<const uint8_t>(b), mf).ok() ||
                recordstream::DecodeInto(std::span<const uint8_t>(b), in).ok())
        << e.path();
    n++;
  }
  EXPECT_GE(n, 5);
}

}  // namespace
