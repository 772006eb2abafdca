// The map renderer against the recording back end: what each layer draws, the batch limits, and
// map information from the network that must never read past its grid or atlas.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform/raster.h"
#include "platform/recorder.h"
#include "render/map_renderer.h"

namespace render {
namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

using platform::CallOp;
using platform::Recorder;

// A base map with a border but no obstacles, tileset or grid, so each test adds only the layer it
// checks.
snapshot::MapInfo smallMap() {
  snapshot::MapInfo m;
  m.Width = 1600;
  m.Height = 1200;
  m.Wall = 16;
  m.GridTile = 16;
  return m;
}

// An atlas of n cells in one row; cell i is opaque when opaque[i].
std::vector<uint8_t> atlasPNG(int w, int h, const std::vector<bool>& opaque) {
  platform::Raster r(w, h);
  for (size_t i = 0; i < opaque.size(); i++) {
    if (!opaque[i]) continue;
    // A single solid pixel per cell is enough, because decodeAtlas marks a cell as soon as it
    // finds one. Cells left out stay fully transparent.
    r.Set(static_cast<int>(i) * 16 + 3, 5, platform::Color{200, 10, 10, 255});
  }
  auto png = platform::EncodePNG(r);
  EXPECT_TRUE(png.ok());
  return std::vector<uint8_t>(png->begin(), png->end());
}

int count(const Recorder& rec, CallOp op) {
  int n = 0;
  for (const auto& c : rec.Calls()) n += c.Op == op;
  return n;
}

// The recorder lives outside drawAll, so its calls can still be read after the drawing scope has
// ended.
struct Drawn {
  Recorder rec;
  platform::Image screen = platform::NewImage(1280, 720);
};

// The default camera has scale 0, which the renderer reads as 1, so world units and pixels agree
// in tests that pass no camera.
void drawAll(MapRenderer& m, Drawn& d, Camera cam = {0, 0, 1280, 720, 0}) {
  platform::ScopedRenderer scope(&d.rec);
  m.SetCamera(cam);
  m.Draw(d.screen);
}

TEST(MapRenderer, NoBorderWallIsOneOutlineOnly) {
  snapshot::MapInfo info = smallMap();
  info.Wall = 0;
  MapRenderer m = NewMapRenderer(info, nullptr);
  m.HideStars(true);
  Drawn d;
  drawAll(m, d);
  // Exactly one call also shows that the empty quad and tile batches are not sent as empty
  // triangle draws.
  ASSERT_EQ(d.rec.Calls().size(), 1u) << d.rec.Log();
  EXPECT_EQ(d.rec.Calls()[0].Op, CallOp::StrokeRect);
  EXPECT_EQ(d.rec.Calls()[0].Args, (std::vector<float>{0, 0, 1600, 1200, 2}));
}

TEST(MapRenderer, TickMarksAndOutlinesFollowTheScale) {
  snapshot::MapInfo info = smallMap();
  info.Obstacles = {{400, 400, 80, 80}};
  info.Init();
  MapRenderer m = NewMapRenderer(info, nullptr);
  m.HideStars(true);
  // The three scales cover both limits: 1.0 shows marks and outline, 0.2 has marks 8 pixels apart
  // but is below the 0.25 needed for outlines, and 0.07 puts marks 2.8 pixels apart, so neither
  // appears. The obstacle stays on the view at each scale, so a missing outline is not due to
  // culling.
  for (double s : {1.0, 0.2, 0.07}) {
    Drawn d;
    drawAll(m, d, {0, 0, 1280, 720, s});
    const int lines = count(d.rec, CallOp::StrokeLine), outlines = count(d.rec, CallOp::StrokeRect);
    EXPECT_EQ(lines > 4, s * 40 >= 3) << s;  // four inner edges always
    EXPECT_EQ(outlines, s >= 0.25 ? 1 : 0) << s;
  }
}

TEST(MapRenderer, StarCountFollowsTheAreaWithACap) {
  // The first area would give 5075 stars and is capped, the second gives 3764.69 and is cut to
  // 3764, and the third gives 1.43 and so one star.
  for (auto [w, h, want] : {std::tuple{7280.0, 4880.0, 4000}, {4218.88, 6246.4, 3764}, {100.0, 100.0, 1}}) {
    snapshot::MapInfo info;
    info.Width = w;
    info.Height = h;
    MapRenderer m = NewMapRenderer(info, nullptr);
    Drawn d;
    drawAll(m, d);
    EXPECT_EQ(m.Stars().size(), static_cast<size_t>(want)) << w << "x" << h;
  }
}

TEST(MapRenderer, AsteroidsSpinAsPolygonsOrFallBackToQuads) {
  snapshot::MapInfo info = smallMap();
  info.Asteroids = {{100, 100, 40, 40}, {300, 100, 6, 6}};
  // The asteroid list only marks which obstacles are asteroids; drawing walks the obstacles, so
  // the rectangles must be in both lists.
  info.Obstacles = info.Asteroids;
  info.Init();
  MapRenderer m = NewMapRenderer(info, nullptr);
  m.HideStars(true);
  Drawn d;
  drawAll(m, d);
  // The big one as a filled polygon (one triangle draw) with its edges; the small one a quad.
  const asteroidShape sh = makeAsteroidShape(info.Asteroids[0]);
  EXPECT_GE(sh.base.size(), 7u);
  EXPECT_LE(sh.base.size(), 9u);
  // One triangle draw comes from the polygon fill and one from the quad batch. The batch is
  // flushed at the end of the obstacle layer and nothing is drawn after it on this map, which is
  // why the last call is the small asteroid.
  EXPECT_EQ(count(d.rec, CallOp::DrawTriangles), 2);
  const auto& quads = d.rec.Calls().back();
  EXPECT_EQ(quads.Vertices.size(), 4u);
  const asteroidShape again = makeAsteroidShape(info.Asteroids[0]);
  EXPECT_EQ(again.spin, sh.spin);
}

TEST(MapRenderer, TilesDrawOpaqueCellsAndCoverWhatLiesUnder) {
  snapshot::MapInfo info = smallMap();
  info.Tileset = atlasPNG(48, 16, {true, false, true});
  info.GridCols = 4;
  info.GridRows = 2;
  // Codes 1 (opaque), 2 (empty picture), 3 (opaque), 9 (past the atlas), 0 (none).
  info.TileGrid = {1, 2, 3, 9, 0, 0, 0, 0};
  // This asteroid lies on the tile with code 1, whose picture replaces it, while the wall at x =
  // 16 lies on code 2, whose cell is blank.
  info.Asteroids = {{0, 0, 16, 16}};
  info.Obstacles = {{16, 0, 16, 16}, {0, 0, 16, 16}};
  info.Init();
  MapRenderer m = NewMapRenderer(info, nullptr);
  m.HideStars(true);
  ASSERT_TRUE(m.hasAtlas());
  EXPECT_EQ(m.cellCount(), 3u);
  Drawn d;
  drawAll(m, d);
  // Walls: the wall tile over the empty picture is filled; the asteroid under code 1 is not drawn.
  // Tiles: codes 1 and 3 only.
  std::vector<size_t> tris;
  for (const auto& c : d.rec.Calls()) {
    if (c.Op == CallOp::DrawTriangles) tris.push_back(c.Vertices.size());
  }
  // First one wall quad of 4 vertices, then a single tile batch with two quads. Codes 2, 9 and 0
  // add nothing.
  EXPECT_EQ(tris, (std::vector<size_t>{4, 8})) << d.rec.Log();
  const auto& tiles = d.rec.Calls().back();
  EXPECT_EQ(tiles.Vertices[0].SrcX, 0);
  // Vertex 4 is the first corner of the second tile, code 3. That is cell 2 of the atlas, which
  // starts at pixel 32.
  EXPECT_EQ(tiles.Vertices[4].SrcX, 32);
}

TEST(MapRenderer, ManyTilesSplitIntoBatchesOf65532Vertices) {
  snapshot::MapInfo info = smallMap();
  info.Wall = 0;
  info.Width = info.Height = 128 * 4;
  // At scale 1 this is the smallest tile size that spritesVisible accepts, and the whole 512 x 512
  // map fits in the view, so no tile is culled.
  info.GridTile = 4;
  info.GridCols = info.GridRows = 128;
  info.Tileset = atlasPNG(16, 16, {true});
  info.TileGrid.assign(128 * 128, 1);
  MapRenderer m = NewMapRenderer(info, nullptr);
  m.HideStars(true);
  Drawn d;
  drawAll(m, d, {0, 0, 1280, 720, 1});
  std::vector<size_t> tris;
  for (const auto& c : d.rec.Calls()) {
    if (c.Op == CallOp::DrawTriangles) tris.push_back(c.Vertices.size());
  }
  // 128 x 128 tiles need 65536 vertices, 4 more than a batch may hold, so the last tile goes out
  // alone.
  EXPECT_EQ(tris, (std::vector<size_t>{65532, 16384 * 4 - 65532}));
}

// Map information is outside input: each of these must draw nothing wrong and never read past
// the grid, the atlas or the lists, nor loop over absurd ranges.
TEST(MapRenderer, BadMapInformationStaysInBounds) {
  struct Case {
    const char* name;
    // Damages an otherwise valid map before the renderer sees it, so each case differs from a
    // drawable map by its own change only.
    void (*mend)(snapshot::MapInfo&);
    bool tiles;  // tiles may still be drawn
  };
  const Case cases[] = {
      {"grid shorter than cols x rows", [](snapshot::MapInfo& m) { m.TileGrid.resize(7); }, false},
      {"grid longer than cols x rows", [](snapshot::MapInfo& m) { m.TileGrid.resize(9, 1); }, false},
      {"grid of a map without render tiles",
       [](snapshot::MapInfo& m) {
         // One cell is promised but no codes are sent: the remainder 0 % 1 passes, and only the
         // row comparison, 0 against 1, rejects it.
         m.TileGrid.clear();
         m.GridCols = m.GridRows = 1;
       },
       false},
      {"negative columns", [](snapshot::MapInfo& m) { m.GridCols = -4; }, false},
      {"absurd columns", [](snapshot::MapInfo& m) { m.GridCols = int64_t{1} << 62; }, false},
      {"cols x rows overflow", [](snapshot::MapInfo& m) { m.GridCols = m.GridRows = int64_t{1} << 33; }, false},
      {"atlas narrower than a cell", [](snapshot::MapInfo& m) { m.Tileset = atlasPNG(15, 16, {}); }, false},
      {"atlas not a picture", [](snapshot::MapInfo& m) { m.Tileset = {1, 2, 3, 4, 5, 6, 7, 8, 9}; }, false},
      {"tile size zero", [](snapshot::MapInfo& m) { m.GridTile = 0; }, false},
      {"tile size NaN", [](snapshot::MapInfo& m) { m.GridTile = nan; }, false},
      {"codes past the atlas", [](snapshot::MapInfo& m) { m.TileGrid.assign(8, 65535); }, false},
      {"huge map", [](snapshot::MapInfo& m) { m.Width = m.Height = 1e300; }, true},
      {"NaN map", [](snapshot::MapInfo& m) { m.Width = m.Height = m.Wall = nan; }, true},
      {"huge wall", [](snapshot::MapInfo& m) { m.Obstacles = {{-1e300, -1e300, inf, 1e300}}; }, true},
      {"NaN wall and zone",
       [](snapshot::MapInfo& m) {
         m.Obstacles = {{nan, 0, 10, 10}};
         m.SafeZones = {{0, nan, 10, 10}};
       },
       true},
      {"NaN wormhole", [](snapshot::MapInfo& m) { m.Wormholes = {{{nan, 5}, 30, {}}, {{5, 5}, nan, {}}}; }, true},
  };
  for (const Case& c : cases) {
    snapshot::MapInfo info = smallMap();
    info.Tileset = atlasPNG(32, 16, {true, true});
    info.GridCols = 4;
    info.GridRows = 2;
    // Eight codes for 4 x 2 cells, with both atlas cells visible: before the change this map does
    // draw tiles.
    info.TileGrid = {1, 2, 1, 2, 0, 0, 0, 0};
    info.Obstacles = {{0, 0, 64, 16}};
    c.mend(info);
    MapRenderer m = NewMapRenderer(info, nullptr);
    Drawn d;
    drawAll(m, d);
    EXPECT_LE(m.Stars().size(), static_cast<size_t>(kMaxStars)) << c.name;
    // A generous ceiling well above the 4000 stars plus the other layers; a loop running over an
    // unclipped range would break it.
    EXPECT_LT(d.rec.Calls().size(), 20000u) << c.name;
    bool tileDraw = false;
    for (const auto& call : d.rec.Calls()) {
      // Comparing the source image tells tile batches from wall quads, which sample the white
      // image and are still expected when the tiles are refused.
      if (call.Op == CallOp::DrawTriangles && call.Src == m.atlas.ID() && m.hasAtlas()) tileDraw = true;
      for (const auto& v : call.Vertices) {
        // Stops at the first bad vertex, since one NaN or infinite input can spoil a whole batch.
        ASSERT_TRUE(std::isfinite(v.DstX) && std::isfinite(v.DstY)) << c.name;
      }
    }
    // Cases marked true are not required to draw tiles; they are only held to the limits above.
    if (!c.tiles) {
      EXPECT_FALSE(tileDraw) << c.name;
    }
  }
}

TEST(AtlasDecode, PNGAndBMPDecodeAndGarbageIsRefused) {
  auto png = decodeAtlasImage(atlasPNG(32, 16, {true, false}));
  ASSERT_TRUE(png.ok());
  EXPECT_EQ(png->W, 32);
  // A 2 x 1 24-bit BMP: blue then red.
  std::vector<uint8_t> bmp = {'B', 'M', 62, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0, 40, 0, 0, 0, 2, 0, 0, 0, 1, 0, 0, 0, 1,
                              0, 24, 0, 0, 0, 0, 0, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                              255, 0, 0, 0, 0, 255, 0, 0};
  auto b = decodeAtlasImage(bmp);
  ASSERT_TRUE(b.ok()) << b.error().Text();
  // BMP stores a pixel as blue, green, red, so the bytes 255, 0, 0 must come out as blue. This
  // catches swapped channels.
  EXPECT_EQ(b->At(0, 0), (platform::Color{0, 0, 255, 255}));
  EXPECT_EQ(b->At(1, 0), (platform::Color{255, 0, 0, 255}));
  // A BMP header claiming a picture far larger than any atlas is refused before decoding.
  std::vector<uint8_t> huge = bmp;
  // Bytes 18 to 21 hold the width, lowest byte first, so it becomes 0x0fffff or 1048575 pixels,
  // with the file no longer than before.
  huge[18] = 0xff, huge[19] = 0xff, huge[20] = 0x0f;
  EXPECT_FALSE(decodeAtlasImage(huge).ok());
  EXPECT_FALSE(decodeAtlasImage({0, 1, 2}).ok());
}

}  // namespace
}  // namespace render
