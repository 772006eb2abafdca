#include <gtest/gtest.h>

#include <limits>

#include "maps/image.h"
#include "maps/readers.h"
#include "maps/vxmap.h"
#include "recordstream/writer.h"

namespace maps {
namespace {

std::string encode(const vxmapFile& f) {
  auto bytes = recordstream::Encode(f);
  EXPECT_TRUE(bytes.ok());
  return std::string(bytes->begin(), bytes->end());
}

std::vector<uint8_t> atlasPNG() {
  Image img = Image::New(304, 288);
  // Cell 299 (code 300): a black square with one red pixel; black is keyed away when loaded.
  const int x0 = 16 * (299 % 19), y0 = 16 * (299 / 19);
  for (int y = 0; y < 16; y++) {
    for (int x = 0; x < 16; x++) img.At(x0 + x, y0 + y)[3] = 255;
  }
  img.At(x0 + 3, y0 + 3)[0] = 255;
  std::string png = EncodePNG(img);
  return {png.begin(), png.end()};
}

TEST(VXMAP, PaletteSources) {
  const std::vector<Placement> cells = {{{0, 0}, 300}, {{2, 0}, 1}, {{4, 0}, 220}};
  struct Case {
    std::string name;
    std::vector<uint8_t> png;
    ExtTable ext;
    size_t walls;
    bool drawsAtlasCodes;
    bool tileset;
  };
  const ExtTable ext = {{300, {KindSolid, ""}}};
  const Case cases[] = {
      {"neither", {}, {}, 1, false, false},
      {"ext only", {}, ext, 2, true, false},
      {"atlas and ext", atlasPNG(), ext, 2, true, true},
      // An atlas that does not decode keeps the table of kinds: code 300 stays a wall.
      {"broken atlas", {1, 2, 3}, ext, 2, true, false},
  };
  for (const Case& c : cases) {
    vxmapFile f;
    f.Version = 1;
    f.Name = "n";
    f.TileSize = 0;
    f.Cells = cells;
    f.AtlasPNG = c.png;
    f.Ext = c.ext;
    f.MaxCode = 340;
    auto m = LoadVXMAP(encode(f));
    ASSERT_TRUE(m.ok()) << c.name << ": " << m.error().Text();
    EXPECT_EQ(m->Name, "n");
    EXPECT_EQ(m->tileSize(), 40) << c.name;
    EXPECT_EQ(m->Obstacles.size(), c.walls) << c.name;
    const uint16_t first = m->RenderGrid[static_cast<size_t>(m->row({0, 0})) * m->Cols + m->col({0, 0})];
    EXPECT_EQ(first == 300, c.drawsAtlasCodes) << c.name;
    EXPECT_EQ(!m->Tileset.empty(), c.tileset) << c.name;
    EXPECT_EQ(m->Wormholes.size(), 1u);
    if (c.tileset) {
      // The tileset is the atlas after keying, not the bytes as read.
      auto img = DecodePNG(m->Tileset);
      ASSERT_TRUE(img.ok());
      const int x0 = 16 * (299 % 19), y0 = 16 * (299 / 19);
      EXPECT_EQ(img->At(x0, y0)[3], 0);
      EXPECT_EQ(img->At(x0 + 3, y0 + 3)[3], 255);
    }
  }
}

TEST(VXMAP, TileSizeAndErrors) {
  vxmapFile f;
  f.Cells = {{{0, 0}, 1}};
  for (double ts : {0.0, -1.0}) {
    f.TileSize = ts;
    EXPECT_EQ(LoadVXMAP(encode(f))->tileSize(), 40);
  }
  f.TileSize = 20.480000000000004;
  EXPECT_EQ(LoadVXMAP(encode(f))->WidthPx, 3 * 20.480000000000004);
  f.TileSize = 5000;
  EXPECT_FALSE(LoadVXMAP(encode(f)).ok());

  std::string good = encode(f);
  EXPECT_FALSE(LoadVXMAP(good.substr(0, good.size() - 3)).ok());
  EXPECT_FALSE(LoadVXMAP("").ok());
  EXPECT_FALSE(LoadVXMAP("not a stream").ok());
}

TEST(VXMAP, AnchorsAreSixtyFourBit) {
  constexpr int64_t kMin = std::numeric_limits<int64_t>::min(), kMax = std::numeric_limits<int64_t>::max();
  constexpr int64_t far = int64_t{1} << 40;
  struct Case {
    std::vector<Placement> cells;
    int64_t originX, originY;  // when it compiles
    std::string_view error;    // empty: compiles into a 4 x 3 grid
  };
  const Case cases[] = {
      {{{{far, -far}, 1}, {{far + 1, -far}, 1}}, far - 1, -far - 1, ""},
      {{{{kMax - 1, kMax}, 1}, {{kMax, kMax}, 1}}, kMax - 2, kMax - 1, ""},
      {{{{kMin + 1, kMin + 1}, 1}, {{kMin + 2, kMin + 1}, 1}}, kMin, kMin, ""},
      // The extent bounds still refuse maps no arena holds, whatever the coordinates.
      {{{{kMin, 0}, 1}, {{kMax, 0}, 1}}, 0, 0, "tiles is too large"},
      {{{{0, -far}, 1}, {{0, far}, 1}}, 0, 0, "tiles is too large"},
      // A station reaching past the largest coordinate, a margin below the smallest.
      {{{{kMax - 2, 0}, 219}}, 0, 0, "past the 64-bit tile coordinates"},
      {{{{kMin, 0}, 1}}, 0, 0, "past the 64-bit tile coordinates"},
  };
  for (const Case& c : cases) {
    vxmapFile f;
    f.Cells = c.cells;
    auto m = LoadVXMAP(encode(f));
    const auto& at = c.cells.front().Anchor;
    if (!c.error.empty()) {
      ASSERT_FALSE(m.ok()) << at.X;
      EXPECT_NE(m.error().Text().find(c.error), std::string::npos) << m.error().Text();
      continue;
    }
    ASSERT_TRUE(m.ok()) << at.X << ": " << m.error().Text();
    EXPECT_EQ(m->OriginX, c.originX);
    EXPECT_EQ(m->OriginY, c.originY);
    EXPECT_EQ(m->Cols, 4);
    EXPECT_EQ(m->Rows, 3);
    EXPECT_EQ(m->Obstacles.size(), 1u);
    EXPECT_EQ(m->TileAt(at), 1);
    EXPECT_EQ(m->TileAt({kMin, kMax}), 0);  // far outside the grid, either way
  }
}

}  // namespace
}  // namespace maps
