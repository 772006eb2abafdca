#include <gtest/gtest.h>

#include "maps/compile.h"

namespace maps {
namespace {

using sim::Rect;
using sim::Vec2;

// Placements of one code per glyph row: '#' wall, 'S' safe, 'H' hill, 'O' asteroid.
std::vector<Placement> rows(std::initializer_list<std::string_view> lines) {
  std::vector<Placement> out;
  int y = 0;
  for (std::string_view line : lines) {
    for (int x = 0; x < static_cast<int>(line.size()); x++) {
      if (auto def = DefByGlyph(static_cast<unsigned char>(line[x]))) out.push_back({{x, y}, def->Code});
    }
    y++;
  }
  return out;
}

Map compile(const std::vector<Placement>& p, const Palette* pal = nullptr, double ts = 40) {
  auto m = CompileWithPalette("t", p, pal, ts);
  EXPECT_TRUE(m.ok()) << m.error().Text();
  return m.ok() ? std::move(m).value() : Map{};
}

// Rectangles in tile units.
std::vector<Rect> units(const std::vector<Rect>& rs, double ts) {
  std::vector<Rect> out;
  for (const Rect& r : rs) out.push_back({r.X / ts, r.Y / ts, r.W / ts, r.H / ts});
  return out;
}

TEST(Compile, EmptyAndSingleTile) {
  Map empty = compile({});
  EXPECT_EQ(empty.Cols, 1);
  EXPECT_EQ(empty.Rows, 1);
  EXPECT_EQ(empty.OriginX, 0);
  EXPECT_EQ(empty.WidthPx, 40);
  EXPECT_TRUE(empty.Obstacles.empty());
  EXPECT_TRUE(empty.RenderGrid.empty());
  EXPECT_EQ(empty.Spawns, (std::vector<Vec2>{{20, 20}}));

  Map one = compile({{{5, 7}, 1}});
  EXPECT_EQ(one.OriginX, 4);
  EXPECT_EQ(one.OriginY, 6);
  EXPECT_EQ(one.Cols, 3);
  EXPECT_EQ(one.Rows, 3);
  EXPECT_EQ(one.WidthPx, 120);
  EXPECT_EQ(one.Obstacles, (std::vector<Rect>{{40, 40, 40, 40}}));
  EXPECT_EQ(one.RenderGrid, (std::vector<uint16_t>{0, 0, 0, 0, 1, 0, 0, 0, 0}));
  EXPECT_EQ(one.TileAt({5, 7}), 1);
  EXPECT_EQ(one.TileAt({4, 7}), 0);
}

TEST(Compile, GreedyWallMerging) {
  struct Case {
    std::vector<Placement> in;
    std::vector<Rect> want;  // tile units, relative to the crop (origin one tile out)
  };
  const Case cases[] = {
      {rows({"##.", "###"}), {{1, 1, 2, 2}, {3, 2, 1, 1}}},
      {rows({"#.#", "###"}), {{1, 1, 1, 2}, {3, 1, 1, 2}, {2, 2, 1, 1}}},
      {rows({"###", "###", "###"}), {{1, 1, 3, 3}}},
  };
  for (const Case& c : cases) EXPECT_EQ(units(compile(c.in).Obstacles, 40), c.want);
}

TEST(Compile, ZonesAndSpawns) {
  // An L of three safe tiles spans a 2 x 2 box and counts; three in a line do not.
  Map l = compile(rows({"S.", "SS"}));
  EXPECT_EQ(units(l.SafeZones, 40), (std::vector<Rect>{{1, 1, 1, 2}, {2, 2, 1, 1}}));
  EXPECT_TRUE(compile(rows({"SSS"})).SafeZones.empty());
  EXPECT_EQ(units(compile(rows({"H"})).HillZones, 40), (std::vector<Rect>{{1, 1, 1, 1}}));

  // Equal areas go by left edge, then top edge, whatever the placement order.
  Map two = compile(rows({"....SS", "SS..SS", "SS...."}));
  EXPECT_EQ(units(two.SafeZones, 40), (std::vector<Rect>{{1, 2, 2, 2}, {5, 1, 2, 2}}));
  ASSERT_EQ(two.Spawns.size(), 10u);
  EXPECT_EQ(two.Spawns[0], (Vec2{80, 120}));
  EXPECT_EQ(two.Spawns[5], (Vec2{240, 80}));

  Map big = compile(rows({"SSSSSSS", "S.....S", "S..S..S", "S.....S", "SSSSSSS"}));
  ASSERT_FALSE(big.SafeZones.empty());
  EXPECT_EQ(units({big.SafeZones[0]}, 40)[0], (Rect{1, 1, 7, 1}));

  // The five spawn points of one zone.
  Map z;
  z.SafeZones = {{100, 200, 50, 40}};
  deriveSpawns(z);
  EXPECT_EQ(z.Spawns, (std::vector<Vec2>{{125, 220}, {111, 220}, {139, 220}, {125, 208.8}, {125, 231.2}}));

  // Spawn markers win over derived points, in marker order.
  Map marked = compile({{{3, 3}, 250}, {{1, 1}, 250}, {{0, 0}, 171}, {{1, 0}, 171}, {{0, 1}, 171}, {{1, 1}, 171}});
  EXPECT_EQ(marked.Spawns, (std::vector<Vec2>{{180, 180}, {100, 100}}));
}

TEST(Compile, WormholesPairInOrder) {
  // Anchors two up and left of the centre tile.
  Map m = compile({{{0, 0}, 220}, {{10, 0}, 220}, {{20, 0}, 220}});
  ASSERT_EQ(m.Wormholes.size(), 3u);
  EXPECT_EQ(m.OriginX, 1);  // the markers' centre tiles, not the 5 x 5 squares (not drawable)
  EXPECT_EQ(m.Wormholes[0].Pos, (Vec2{60, 60}));
  EXPECT_EQ(m.Wormholes[0].Radius, 36);
  EXPECT_EQ(m.Wormholes[0].Dest, m.Wormholes[1].Pos);
  EXPECT_EQ(m.Wormholes[1].Dest, m.Wormholes[0].Pos);
  EXPECT_EQ(m.Wormholes[2].Dest, (Vec2{0, 0}));
  EXPECT_TRUE(m.Obstacles.empty());
  EXPECT_EQ(m.TileAt({2, 2}), 0);
}

TEST(Compile, MultiTileObjectsAndAsteroidOrder) {
  Map big = compile({{{3, 3}, 217}, {{9, 3}, 216}, {{0, 9}, 218}});
  EXPECT_EQ(big.Asteroids.size(), 6u);  // 2 x 2 + 1 + 1
  // Row-major: the two tiles of the big asteroid's first row, then the lone one to its right.
  EXPECT_EQ(units(big.Asteroids, 40),
            (std::vector<Rect>{{4, 1, 1, 1}, {5, 1, 1, 1}, {10, 1, 1, 1}, {4, 2, 1, 1}, {5, 2, 1, 1}, {1, 7, 1, 1}}));
  EXPECT_TRUE(big.Obstacles.empty());

  Map station = compile({{{0, 0}, 219}});
  EXPECT_EQ(units(station.Obstacles, 40), (std::vector<Rect>{{1, 1, 6, 6}}));
}

TEST(Compile, PaletteDecidesDrawableCodesAndKinds) {
  std::vector<Placement> p = {{{0, 0}, 216}, {{1, 0}, 250}, {{2, 0}, 300}, {{3, 0}, 171}, {{4, 0}, 191}};
  Map plain = compile(p);
  // Without a palette nothing above 190 is drawn, and 300 has no kind.
  for (uint16_t c : plain.RenderGrid) EXPECT_TRUE(c == 0 || c <= 190);
  EXPECT_EQ(plain.SafeZones.size(), 0u);  // a lone safe tile is below the zone minimum

  Palette pal;
  pal.MaxCode = 340;
  pal.Ext = {{300, {KindSolid, ""}}, {171, {KindDecor, ""}}};
  Map withPal = compile(p, &pal);
  auto at = [&](int x) { return withPal.RenderGrid[static_cast<size_t>(withPal.row({x, 0})) * withPal.Cols + withPal.col({x, 0})]; };
  EXPECT_EQ(at(0), 216);
  EXPECT_EQ(at(1), 250);  // a spawn marker is drawn but is never a gameplay tile
  EXPECT_EQ(withPal.TileAt({1, 0}), 0);
  EXPECT_EQ(at(2), 300);
  EXPECT_EQ(withPal.TileAt({2, 0}), 300);
  EXPECT_EQ(withPal.TileAt({3, 0}), 0);  // 171 is decor under this table
  EXPECT_EQ(withPal.Obstacles.size(), 1u);
  EXPECT_TRUE(withPal.Tileset.empty());  // no atlas image

  // A drawable wormhole marker covers its 5 x 5 square in the render grid (and in the extent),
  // but is never a gameplay tile; undrawable, only its centre tile counts.
  const std::vector<Placement> worm = {{{0, 0}, 1}, {{10, 0}, 220}};
  Map drawn = compile(worm, &pal);
  EXPECT_EQ(drawn.Rows, 7);
  EXPECT_EQ(drawn.RenderGrid[static_cast<size_t>(drawn.row({14, 4})) * drawn.Cols + drawn.col({14, 4})], 220);
  EXPECT_EQ(drawn.TileAt({12, 2}), 0);
  EXPECT_EQ(drawn.Wormholes.size(), 1u);
  EXPECT_EQ(compile(worm).Rows, 5);
}

TEST(Compile, LaterPlacementsOverwriteButDecorNeverErases) {
  Map m = compile({{{0, 0}, 1}, {{0, 0}, 161}, {{1, 0}, 1}, {{1, 0}, 171}});
  EXPECT_EQ(m.TileAt({0, 0}), 1);
  EXPECT_EQ(m.TileAt({1, 0}), 171);
  EXPECT_EQ(m.RenderGrid[static_cast<size_t>(m.row({0, 0})) * m.Cols + m.col({0, 0})], 161);
}

TEST(Compile, RefusesWhatNoArenaHolds) {
  struct Case {
    std::vector<Placement> in;
    double ts;
    std::string_view want;  // empty: compiles
  };
  const double inf = std::numeric_limits<double>::infinity();
  const Case cases[] = {
      {{{{0, 0}, 1}}, 1024, ""},
      {{{{0, 0}, 1}}, 0, ""},     // 40
      {{{{0, 0}, 1}}, -5, ""},    // 40
      {{{{0, 0}, 1}}, 1024.5, "tile size 1024.5 is out of range"},
      {{{{0, 0}, 1}}, inf, "tile size +Inf is out of range"},
      {{{{0, 0}, 1}}, std::nan(""), "tile size NaN is out of range"},
      {{{{0, 0}, 1}, {{4095, 4095}, 1}}, 40, ""},
      {{{{0, 0}, 1}, {{4095, 4095}, 1}}, 64, "pixels is too large"},
      {{{{-2000000000, 0}, 1}, {{2000000000, 0}, 1}}, 1, "tiles is too large"},
      {{{{0, -2000000000}, 1}, {{0, 2000000000}, 1}}, 1, "tiles is too large"},
      {{{{0, 0}, 1}, {{5000, 5000}, 1}}, 1, "tiles is too large"},
  };
  for (const Case& c : cases) {
    auto m = CompileScaled("", c.in, c.ts);
    if (c.want.empty()) {
      EXPECT_TRUE(m.ok()) << c.ts << ": " << m.error().Text();
    } else {
      ASSERT_FALSE(m.ok()) << c.ts;
      EXPECT_NE(m.error().Text().find(c.want), std::string::npos) << m.error().Text();
    }
  }
}

TEST(Compile, OutlineOfTouchingSquares) {
  auto segs = OutlineSegments({{0, 0, 40, 40}, {40, 0, 40, 40}}, 40);
  EXPECT_EQ(segs.size(), 6u);
  for (const Segment& s : segs) EXPECT_FALSE(s.X1 == 40 && s.X2 == 40);  // the shared edge cancels
  EXPECT_TRUE(OutlineSegments({{0, 0, 40, 40}}, 0).empty());
  EXPECT_TRUE(OutlineSegments({}, 40).empty());
  EXPECT_TRUE(OutlineSegments({{0, 0, 1e300, 40}}, 40).empty());  // skipped, not walked
}

}  // namespace
}  // namespace maps
