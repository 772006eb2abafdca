#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <filesystem>

#include "base/files.h"
#include "maps/builtin.h"
#include "maps/limits.h"
#include "maps/readers.h"

namespace maps {
namespace {

// Runs each test in a fresh working directory, since the default sources are relative to it.
class LoadDefault : public ::testing::Test {
 protected:
  void SetUp() override {
    char buf[PATH_MAX];
    ASSERT_NE(getcwd(buf, sizeof buf), nullptr);
    old_ = buf;
    std::string tmpl = std::filesystem::temp_directory_path() / "maps_load_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
    ASSERT_EQ(chdir(dir_.c_str()), 0);
  }
  void TearDown() override {
    ASSERT_EQ(chdir(old_.c_str()), 0);
    std::filesystem::remove_all(dir_);
  }
  void write(const std::string& path, std::string_view bytes) {
    const size_t slash = path.rfind('/');
    if (slash != std::string::npos) {
      ASSERT_TRUE(base::MakeDirs(path.substr(0, slash)).ok());
    }
    ASSERT_TRUE(base::WriteFile(path, bytes).ok());
  }

  std::string old_, dir_;
};

// What a load gave: "error", or the map's column count (3 for the one-wall ASCII map, 1 for the
// same bytes read as LVL, 140 for the small map, 206 for the default).
std::string outcome(const base::Result<Map>& m) {
  return m.ok() ? std::to_string(m->Cols) : "error";
}

TEST_F(LoadDefault, NamedPathsBySuffix) {
  write("smallmap", "#");  // never read: the name means the built-in small map
  write("SmallMap", "#");
  for (const char* name : {"a.vxmap", "a.VXMAP", "a.VxMap", "a.lvl", "a.LVL", "a.Lvl", "a.txt", "a.map", "a",
                           "a.vxmap.txt", "a.lvl.bak"}) {
    write(name, "#");
  }
  struct Case {
    std::string path;
    std::string want;
  };
  const Case cases[] = {
      {"smallmap", "140"},     {"SmallMap", "3"},  {"SMALLMAP", "error"},  // no such file
      {"a.vxmap", "error"},    {"a.VXMAP", "error"}, {"a.VxMap", "error"},  // "#" is no stream
      {"a.lvl", "1"},          {"a.LVL", "1"},     {"a.Lvl", "1"},          // one byte: no words
      {"a.txt", "3"},          {"a.map", "3"},     {"a", "3"},
      {"a.vxmap.txt", "3"},    {"a.lvl.bak", "3"}, {"missing.txt", "error"},
  };
  for (const Case& c : cases) EXPECT_EQ(outcome(LoadDefaultOr(c.path)), c.want) << c.path;
}

TEST_F(LoadDefault, DefaultSources) {
  // Nothing on disk: the built-in default.
  EXPECT_EQ(outcome(LoadDefaultOr("")), "206");
  // Only the ASCII default.
  write("data/maps/default.txt", "#");
  EXPECT_EQ(outcome(LoadDefaultOr("")), "3");
  // A readable VXMAP default wins ...
  write("data/maps/default.vxmap", BuiltinDefaultVXMAP());
  EXPECT_EQ(outcome(LoadDefaultOr("")), "206");
  // ... and a broken one is an error, with no further fallback.
  write("data/maps/default.vxmap", "broken");
  EXPECT_EQ(outcome(LoadDefaultOr("")), "error");
  // An unreadable one (here a directory) only moves on to the ASCII default.
  ASSERT_TRUE(std::filesystem::remove("data/maps/default.vxmap"));
  ASSERT_TRUE(std::filesystem::create_directory("data/maps/default.vxmap"));
  EXPECT_EQ(outcome(LoadDefaultOr("")), "3");
  // A broken ASCII default is an error too (a line over 1 MiB).
  write("data/maps/default.txt", std::string((1 << 20) + 1, '.'));
  EXPECT_EQ(outcome(LoadDefaultOr("")), "error");
}

// Every client is sent the tile atlas: an LVL whose BMP is past the atlas bound is refused at
// load, one at the bound loads.
TEST_F(LoadDefault, AnAtlasPastItsBoundIsRefused) {
  auto lvl = [](uint64_t bmp) {
    std::string d(bmp, '\0');
    d[0] = 'B';
    d[1] = 'M';
    for (int i = 0; i < 4; i++) d[2 + i] = static_cast<char>(bmp >> (8 * i));
    d += std::string("\x05\x00\x00\x01", 4);  // a wall at (5, 0)
    return d;
  };
  write("at.lvl", lvl(kMaxTilesetBytes));
  write("past.lvl", lvl(kMaxTilesetBytes + 1));
  auto at = LoadDefaultOr("at.lvl");
  ASSERT_TRUE(at.ok()) << at.error().Text();
  EXPECT_EQ(at->Tileset.size(), kMaxTilesetBytes);
  auto past = LoadDefaultOr("past.lvl");
  ASSERT_FALSE(past.ok());
  EXPECT_EQ(past.error().Text(), "tileset of 8388609 bytes is too large (at most 8388608)");
}

}  // namespace
}  // namespace maps
