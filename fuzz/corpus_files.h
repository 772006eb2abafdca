// The saved inputs of one fuzz target, for the tests that replay them, and the switch that has
// those tests write their seeds again (VEXAL_WRITE_FUZZ_SEEDS=1).
#pragma once

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace fuzzcheck {

inline std::filesystem::path CorpusDir(const std::string& target) {
  return std::filesystem::path(VEXAL_SOURCE_DIR) / "fuzz/corpus" / target;
}

inline bool WritingSeeds() {
  const char* w = std::getenv("VEXAL_WRITE_FUZZ_SEEDS");
  return w != nullptr && std::string_view(w) == "1";
}

// File name and bytes of every saved input.
inline std::vector<std::pair<std::string, std::vector<uint8_t>>> ReadCorpus(const std::string& target) {
  std::vector<std::pair<std::string, std::vector<uint8_t>>> out;
  for (const auto& e : std::filesystem::directory_iterator(CorpusDir(target))) {
    std::ifstream f(e.path(), std::ios::binary);
    out.emplace_back(e.path().filename().string(),
                     std::vector<uint8_t>((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>()));
  }
  return out;
}

}  // namespace fuzzcheck
