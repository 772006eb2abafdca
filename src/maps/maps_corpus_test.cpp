// The map fuzz target's saved inputs, replayed with the same checks on every test run. With
// VEXAL_WRITE_FUZZ_SEEDS=1 the test first writes the seeds again from the built-in maps, trimmed
// so that each stays small.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "../../fuzz/corpus_files.h"
#include "../../fuzz/maps_check.h"
#include "base/embed.h"
#include "maps/vxmap.h"
#include "recordstream/reader.h"
#include "recordstream/writer.h"

VEXAL_EMBEDDED(maps_default_vxmap)
VEXAL_EMBEDDED(maps_default_txt)
VEXAL_EMBEDDED(maps_smallmap_lvl)

namespace {

namespace fs = std::filesystem;

fs::path corpusDir() { return fuzzcheck::CorpusDir("maps"); }

void writeSeed(const std::string& name, fuzzcheck::MapForm form, std::string_view file) {
  std::ofstream f(corpusDir() / name, std::ios::binary);
  f.put(static_cast<char>(form));
  f.write(file.data(), static_cast<std::streamsize>(file.size()));
}

// The header and the top-left corner of the default ASCII map.
std::string trimmedASCII() {
  std::string_view in = maps_default_txt_bytes();
  std::string out;
  for (int line = 0; !in.empty() && line < 60; line++) {
    size_t end = in.find('\n');
    std::string_view row = in.substr(0, end);
    out.append(row.substr(0, 120));
    out.push_back('\n');
    in = end == std::string_view::npos ? std::string_view{} : in.substr(end + 1);
  }
  return out;
}

// The default VXMAP's corner of cells, with or without its atlas and kinds.
std::string trimmedVXMAP(bool withAtlas) {
  maps::vxmapFile f;
  EXPECT_TRUE(recordstream::DecodeInto(maps_default_vxmap_bytes(), f).ok());
  std::vector<maps::Placement> keep;
  for (const maps::Placement& p : f.Cells) {
    if (p.Anchor.X < 48 && p.Anchor.Y < 32) keep.push_back(p);
  }
  f.Cells = std::move(keep);
  if (!withAtlas) f.AtlasPNG.clear();
  auto b = recordstream::Encode(f);
  EXPECT_TRUE(b.ok());
  return b.ok() ? std::string(b->begin(), b->end()) : "";
}

void writeSeeds() {
  fs::create_directories(corpusDir());
  writeSeed("ascii-default-corner", fuzzcheck::MapASCII, trimmedASCII());
  writeSeed("lvl-smallmap", fuzzcheck::MapLVL, maps_smallmap_lvl_bytes());
  writeSeed("vxmap-default-corner", fuzzcheck::MapVXMAP, trimmedVXMAP(false));
  std::string atlas = trimmedVXMAP(true);
  if (atlas.size() < 20000) writeSeed("vxmap-default-corner-atlas", fuzzcheck::MapVXMAP, atlas);
}

TEST(FuzzSeeds, MapSeedsCompileWithinTheLimits) {
  if (fuzzcheck::WritingSeeds()) writeSeeds();
  int n = 0;
  for (const auto& [name, b] : fuzzcheck::ReadCorpus("maps")) {
    EXPECT_EQ(fuzzcheck::CheckMaps(b), "") << name;
    // Seeds named for a form are golden files of it: they compile.
    if (name.starts_with("ascii-") || name.starts_with("lvl-") || name.starts_with("vxmap-")) {
      ASSERT_FALSE(b.empty());
      const std::string_view file(reinterpret_cast<const char*>(b.data()) + 1, b.size() - 1);
      auto m = b[0] == fuzzcheck::MapASCII ? maps::ParseASCII(file)
               : b[0] == fuzzcheck::MapLVL ? maps::ParseLVL(file)
                                           : maps::LoadVXMAP(file);
      EXPECT_TRUE(m.ok()) << name << ": " << (m.ok() ? "" : m.error().Text());
    }
    n++;
  }
  EXPECT_GE(n, 3);
}

}  // namespace
