#include <gtest/gtest.h>

#include "base/rng.h"
#include "maps/builtin.h"
#include "maps/readers.h"

namespace maps {
namespace {

using P = std::vector<Placement>;

TEST(ASCII, HeaderRowsAndColumns) {
  struct Case {
    std::string_view in;
    std::string name;
    double ts;
    P want;
  };
  const Case cases[] = {
      {"name: Foo Bar \ntilesize: 20\n\n#", "Foo Bar", 20, {{{0, 0}, 1}}},
      {"NAME:Foo\nTileSize : 25.5\n#", "Foo", 25.5, {{{0, 0}, 1}}},
      {"tilesize: 0\n#", "", 40, {{{0, 0}, 1}}},
      {"tilesize: abc\n#", "", 40, {{{0, 0}, 1}}},
      {"tilesize: -3\n#", "", 40, {{{0, 0}, 1}}},
      {"tilesize: 0x10\n#", "", 40, {{{0, 0}, 1}}},
      {"other: 5\n#", "", 40, {{{0, 0}, 1}}},
      // A first line without ":" is row 0.
      {"#.#\n.S", "", 40, {{{0, 0}, 1}, {{2, 0}, 1}, {{1, 1}, 171}}},
      // A glyph line with ":" while in the header is a header line and places nothing ...
      {"#:#\n#", "", 40, {{{0, 0}, 1}}},
      // ... but after the first row ":" has no meaning.
      {"#\n#:#", "", 40, {{{0, 0}, 1}, {{0, 1}, 1}, {{2, 1}, 1}}},
      // A blank line ends the header and is not a row; blank lines after it are rows.
      {"\n#", "", 40, {{{0, 0}, 1}}},
      {"name: x\n  \n\n#", "x", 40, {{{0, 1}, 1}}},
      {"#\n\n#", "", 40, {{{0, 0}, 1}, {{0, 2}, 1}}},
      // CR before LF is dropped; so is one at the very end.
      {"#\r\n.#\r", "", 40, {{{0, 0}, 1}, {{1, 1}, 1}}},
      // Wormholes mark their centre tile: the anchor is two up and left, in either case.
      {"..w\n...W", "", 40, {{{0, -2}, 220}, {{1, -1}, 220}}},
      // Columns are byte offsets: a two-byte character pushes later glyphs one further right.
      {"\xC3\xA9#", "", 40, {{{2, 0}, 1}}},
      {"\xE2\x82\xAC#", "", 40, {{{3, 0}, 1}}},
      {"\xFF#", "", 40, {{{1, 0}, 1}}},  // an invalid byte is one column of empty space
      {"\xC5\xBFo.pPhH", "", 40,
       {{{0, 0}, 171}, {{2, 0}, 216}, {{4, 0}, 250}, {{5, 0}, 250}, {{6, 0}, 221}, {{7, 0}, 221}}},
      {"", "", 40, {}},
  };
  for (const Case& c : cases) {
    auto got = ParsePlacementsASCII(c.in);
    ASSERT_TRUE(got.ok()) << c.in;
    EXPECT_EQ(got->Name, c.name) << c.in;
    EXPECT_EQ(got->TileSize, c.ts) << c.in;
    EXPECT_EQ(got->Placements, c.want) << c.in;
  }
}

TEST(ASCII, LineLimit) {
  std::string ok(1 << 20, '.');
  ok.back() = '#';
  auto got = ParsePlacementsASCII(ok + "\r\n#");
  ASSERT_TRUE(got.ok());
  EXPECT_EQ(got->Placements, (P{{{(1 << 20) - 1, 0}, 1}, {{0, 1}, 1}}));
  EXPECT_FALSE(ParsePlacementsASCII("#\n" + ok + ".\n#").ok());
  EXPECT_FALSE(ParseASCII(ok + ".").ok());
}

TEST(ASCII, TileSizeBeyondTheLimitIsRefused) {
  EXPECT_TRUE(ParseASCII("tilesize: 1024\n#").ok());
  auto big = ParseASCII("tilesize: 1e9\n#");
  ASSERT_FALSE(big.ok());
  EXPECT_NE(big.error().Text().find("tile size"), std::string::npos);
  EXPECT_FALSE(ParseASCII("tilesize: inf\n#").ok());
  auto nan = ParseASCII("tilesize: nan\n#");  // not above 0: ignored
  ASSERT_TRUE(nan.ok());
  EXPECT_EQ(nan->TileSize, 40);
}

std::string le32(uint32_t v) {
  std::string s(4, '\0');
  for (int k = 0; k < 4; k++) s[k] = static_cast<char>(v >> (8 * k));
  return s;
}

std::string bytes(std::initializer_list<int> b) {
  std::string s;
  for (int x : b) s.push_back(static_cast<char>(x));
  return s;
}

// An eLVL header holding the given chunks (type, data), padded as the format wants.
std::string elvl(std::initializer_list<std::pair<std::string_view, std::string_view>> chunks) {
  std::string body;
  for (auto [type, data] : chunks) {
    body += std::string(type) + le32(static_cast<uint32_t>(data.size())) + std::string(data);
    body.append((4 - data.size() % 4) % 4, '\0');
  }
  return "elvl" + le32(static_cast<uint32_t>(12 + body.size())) + le32(0) + body;
}

TEST(LVL, WordsAndHeaders) {
  const std::string bmp = "BM" + le32(18) + std::string(12, '\x07');
  struct Case {
    std::string name;
    std::string in;
    double ts;
    P want;
  };
  const Case cases[] = {
      {"code 1 at origin", bytes({0, 0, 0, 1}), 40, {{{0, 0}, 1}}},
      {"safe at 5,3", bytes({0x05, 0x30, 0x00, 0xAB}), 40, {{{5, 3}, 171}}},
      {"code 0 skipped", bytes({0x05, 0x30, 0x00, 0x00}), 40, {}},
      {"largest position", bytes({0xFF, 0xFF, 0xFF, 0x02}), 40, {{{4095, 4095}, 2}}},
      {"trailing bytes ignored", bytes({0, 0, 0, 1, 9, 9, 9}), 40, {{{0, 0}, 1}}},
      {"empty", "", 40, {}},
      {"bmp skipped", bmp + bytes({1, 0, 0, 3}), 40, {{{1, 0}, 3}}},
      // A BMP length beyond the data: the words start at offset 0 ("BM" is X 0x242, Y 0x4D4).
      {"bmp too long", "BM" + le32(0x163) + std::string(8, '\0'), 40, {{{0xD42, 0x634}, 1}}},
      {"elvl tile size", elvl({{"ATTR", "tilesize= 20 "}}) + bytes({2, 0, 0, 1}), 20, {{{2, 0}, 1}}},
      {"elvl key is case-sensitive", elvl({{"ATTR", "TILESIZE=20"}}), 40, {}},
      {"elvl padded chunks", elvl({{"REGN", "abc"}, {"ATTR", "NAME=x"}, {"ATTR", "tilesize=32"}}), 32, {}},
      {"elvl zero size", elvl({{"ATTR", "tilesize=0"}, {"ATTR", "tilesize=16"}}), 16, {}},
      {"elvl length beyond data", "elvl" + le32(500) + le32(0) + bytes({0, 0, 0, 5}), 40,
       {{{0xC65, 0x766}, 108}, {{0, 0}, 5}}},
  };
  for (const Case& c : cases) {
    Parsed got = ParsePlacementsLVL(c.in);
    EXPECT_EQ(got.TileSize, c.ts) << c.name;
    EXPECT_EQ(got.Placements, c.want) << c.name;
    EXPECT_TRUE(got.Name.empty());
  }
}

TEST(LVL, ChunkWalkStopsAtTheHeaderEnd) {
  // A chunk running past the end of the header is not read.
  std::string h = elvl({{"ATTR", "tilesize=24"}});
  EXPECT_EQ(elvlTileSize(h, h.size()), 24);
  EXPECT_EQ(elvlTileSize(h, h.size() - 2), 0);
  EXPECT_EQ(elvlTileSize(h, 1 << 30), 24);  // the header length is capped at the data
  EXPECT_EQ(elvlTileSize(h.substr(0, 19), 1000), 0);
}

TEST(LVL, TilesetAndTileSizeLimit) {
  const std::string bmp = "BM" + le32(18) + std::string(12, '\x07');
  auto m = ParseLVL(bmp + bytes({1, 0, 0, 3}));
  ASSERT_TRUE(m.ok());
  EXPECT_EQ(m->Tileset, bmp);
  auto plain = ParseLVL(bytes({1, 0, 0, 3}));
  ASSERT_TRUE(plain.ok());
  EXPECT_TRUE(plain->Tileset.empty());
  EXPECT_TRUE(ParseLVL("BM" + le32(0x163) + std::string(8, '\0'))->Tileset.empty());

  auto big = ParseLVL(elvl({{"ATTR", "tilesize=4096"}}) + bytes({0, 0, 0, 1}));
  ASSERT_FALSE(big.ok());
  EXPECT_NE(big.error().Text().find("tile size"), std::string::npos);
}

TEST(LVL, FullSpanLoads) {
  // Corners of the largest LVL a file can describe: 4,096 tiles each way.
  auto m = ParseLVL(bytes({0, 0, 0, 1, 0xFF, 0xFF, 0xFF, 1}));
  ASSERT_TRUE(m.ok()) << m.error().Text();
  EXPECT_EQ(m->Cols, 4098);
  EXPECT_EQ(m->Rows, 4098);
  EXPECT_EQ(m->Obstacles.size(), 2u);
  // The same span at 64 px would need an arena beyond the navigation grid's limit.
  auto big = ParseLVL(elvl({{"ATTR", "tilesize=64"}}) + bytes({0, 0, 0, 1, 0xFF, 0xFF, 0xFF, 1}));
  ASSERT_FALSE(big.ok());
  EXPECT_NE(big.error().Text().find("too large"), std::string::npos);
}

}  // namespace
}  // namespace maps

namespace maps {
namespace {

// Damaged copies of the built-in files load or fail cleanly; the sanitizer build checks that no
// read strays outside the bytes.
TEST(Readers, DamagedFilesFailCleanly) {
  base::Rand rng(5);
  struct Source {
    std::string_view bytes;
    base::Result<Map> (*load)(std::string_view);
    int tries;
  };
  const Source sources[] = {
      {BuiltinDefaultVXMAP(), LoadVXMAP, 30},
      {BuiltinDefaultASCII(), ParseASCII, 100},
      {BuiltinSmallLVL(), ParseLVL, 100},
  };
  for (const Source& s : sources) {
    for (int i = 0; i < s.tries; i++) {
      std::string bytes(s.bytes);
      const auto at = static_cast<size_t>(rng.Intn(static_cast<int64_t>(bytes.size())));
      if (i % 2 == 0) {
        bytes.resize(at);
      } else {
        const auto value = static_cast<char>(rng.Intn(256));
        bytes[at] = value;
      }
      auto m = s.load(bytes);
      if (m.ok()) {
        EXPECT_EQ(m->RenderGrid.empty() ? 0u : m->RenderGrid.size(),
                  m->RenderGrid.empty() ? 0u : static_cast<size_t>(m->Cols) * m->Rows);
      }
    }
  }
}

}  // namespace
}  // namespace maps
