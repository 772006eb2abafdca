// The fuzz target's saved inputs, replayed with the same checks on every test run.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "../../fuzz/envelope_check.h"

namespace {

TEST(FuzzSeeds, EnvelopeSeedsDecodeAndRoundTrip) {
  std::filesystem::path dir = std::filesystem::path(VEXAL_SOURCE_DIR) / "fuzz/corpus/envelope";
  int n = 0;
  for (const auto& e : std::filesystem::directory_iterator(dir)) {
    std::ifstream f(e.path(), std::ios::binary);
    std::vector<uint8_t> b((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    EXPECT_EQ(fuzzcheck::CheckEnvelope(b), "") << e.path();
    rstest::ClientMsg m;
    rstest::Tree t;
    EXPECT_TRUE(protocol::decode(b, m).ok() || protocol::decode(b, t).ok()) << e.path();
    n++;
  }
  EXPECT_GE(n, 4);
}

}  // namespace
