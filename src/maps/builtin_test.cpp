/*
 * Pins the three built-in maps at successive stages: the bytes against a fresh generator run and
 * the committed copies, then the decoded placements, the compiled maps, and finally the navigation
 * grid of a world built from each. The expected figures depend on one another, since the placement
 * extents fix the compiled grid sizes and the safe rectangles fix the spawn counts. A deliberate
 * map change therefore usually means updating numbers in several tests.
 */
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "base/files.h"
#include "maps/builtin.h"
#include "maps/image.h"
#include "maps/readers.h"
#include "maps/vxmap.h"
#include "maps/world.h"
#include "mapgen.h"
#include "recordstream/reader.h"
#include "sim/nav.h"

namespace maps {
namespace {

std::string sourcePath(const std::string& rel) { return std::string(VEXAL_SOURCE_DIR) + "/" + rel; }

TEST(Builtin, CommittedFilesAreWhatTheGeneratorWrites) {
  auto files = mapgen::Generate();
  ASSERT_TRUE(files.ok()) << files.error().Text();
  // Fatal on mismatch, because the checks after the loop index entries 0 to 2 directly.
  ASSERT_EQ(files->size(), 3u);
  for (const mapgen::File& f : *files) {
    for (const char* dir : {"assets/maps/", "data/maps/"}) {
      auto committed = base::ReadFile(sourcePath(dir + f.name));
      ASSERT_TRUE(committed.ok()) << dir << f.name;
      EXPECT_TRUE(*committed == f.bytes) << dir << f.name << " differs from a fresh run of tools/mapgen";
    }
  }
  // The generator's output order matters here: VXMAP first, then ASCII, then LVL.
  EXPECT_EQ((*files)[0].bytes, BuiltinDefaultVXMAP());
  EXPECT_EQ((*files)[1].bytes, BuiltinDefaultASCII());
  EXPECT_EQ((*files)[2].bytes, BuiltinSmallLVL());
}

TEST(Builtin, DefaultMapFile) {
  vxmapFile f;
  ASSERT_TRUE(recordstream::DecodeInto(BuiltinDefaultVXMAP(), f).ok());
  EXPECT_EQ(f.Version, 1);
  EXPECT_EQ(f.Name, "Orbital Crossfire");
  EXPECT_EQ(f.Name.size(), 17u);
  EXPECT_EQ(f.TileSize, 20.480000000000004);
  EXPECT_EQ(f.Cells.size(), 5023u);
  std::map<TileType, int> codes;
  int64_t minX = INT64_MAX, maxX = INT64_MIN, minY = INT64_MAX, maxY = INT64_MIN;
  for (const Placement& p : f.Cells) {
    codes[p.Code]++;
    minX = std::min(minX, p.Anchor.X);
    maxX = std::max(maxX, p.Anchor.X);
    minY = std::min(minY, p.Anchor.Y);
    maxY = std::max(maxY, p.Anchor.Y);
  }
  // Read the size before the lookups below, since operator[] would insert a missing code and
  // change it. The 88 codes are the four looked up by number plus the 84 counted in the 256 to 340
  // range.
  EXPECT_EQ(codes.size(), 88u);
  EXPECT_EQ(codes[1], 2050);
  EXPECT_EQ(codes[171], 575);
  EXPECT_EQ(codes[216], 35);
  EXPECT_EQ(codes[254], 216);
  int atlasCodes = 0;
  // Adds one per distinct code, however many placements use it.
  for (auto [c, n] : codes) atlasCodes += c >= 256 && c <= 340;
  EXPECT_EQ(atlasCodes, 84);
  // These extents give the compiled grid once its margin is added: 179 - (-24) + 3 = 206 columns
  // and 302 - 0 + 3 = 305 rows.
  EXPECT_EQ(minX, -24);
  EXPECT_EQ(maxX, 179);
  EXPECT_EQ(minY, 0);
  EXPECT_EQ(maxY, 302);
  std::map<int, int> kinds;
  for (auto& [c, e] : f.Ext) {
    EXPECT_TRUE(c >= 256 && c <= 340);
    EXPECT_TRUE(e.Name.empty());
    kinds[e.Kind]++;
  }
  // The three kinds below add up to this total, 72 + 12 + 1 = 85, so no other kind occurs in the
  // table.
  EXPECT_EQ(f.Ext.size(), 85u);
  EXPECT_EQ(kinds[KindSolid], 72);
  EXPECT_EQ(kinds[KindDecor], 12);
  EXPECT_EQ(kinds[KindSafe], 1);
  EXPECT_EQ(f.MaxCode, 340);
  auto atlas = DecodePNG(std::string_view(reinterpret_cast<const char*>(f.AtlasPNG.data()), f.AtlasPNG.size()));
  ASSERT_TRUE(atlas.ok());
  EXPECT_EQ(atlas->Width, 304);
  EXPECT_EQ(atlas->Height, 288);
}

TEST(Builtin, CompiledFigures) {
  struct Case {
    std::string name;
    base::Result<Map> map;
    int cols, rows;
    double width, height;
    size_t walls, asteroids, safeRects, spawns;
    bool tileset;
  };
  // Must be the exact double stored in the map file, because the pixel sizes are compared without
  // tolerance.
  const double ts = 20.480000000000004;
  // Walls are merged rectangles, not tiles, so the default map's 575 is unrelated to its 575
  // placements of code 171. With no spawn markers, each safe rectangle yields five spawns: 5 give
  // 25, 2 give 10 and 37 give 185.
  Case cases[] = {
      {"default", LoadVXMAP(BuiltinDefaultVXMAP()), 206, 305, 206 * ts, 305 * ts, 575, 35, 5, 25, true},
      {"ascii", ParseASCII(BuiltinDefaultASCII()), 182, 122, 7280, 4880, 206, 23, 2, 10, false},
      {"small", LoadDefaultOr("smallmap"), 140, 159, 5600, 6360, 81, 0, 37, 185, false},
  };
  for (Case& c : cases) {
    ASSERT_TRUE(c.map.ok()) << c.name << ": " << c.map.error().Text();
    const Map& m = *c.map;
    EXPECT_EQ(m.Cols, c.cols) << c.name;
    EXPECT_EQ(m.Rows, c.rows) << c.name;
    EXPECT_EQ(m.WidthPx, c.width) << c.name;
    EXPECT_EQ(m.HeightPx, c.height) << c.name;
    EXPECT_EQ(m.Obstacles.size(), c.walls) << c.name;
    EXPECT_EQ(m.Asteroids.size(), c.asteroids) << c.name;
    EXPECT_EQ(m.SafeZones.size(), c.safeRects) << c.name;
    EXPECT_EQ(m.Spawns.size(), c.spawns) << c.name;
    EXPECT_TRUE(m.HillZones.empty() && m.Wormholes.empty()) << c.name;
    EXPECT_EQ(!m.Tileset.empty(), c.tileset) << c.name;
    EXPECT_EQ(m.Name, c.name == "small" ? "" : "Orbital Crossfire");
  }
  const Map& def = *cases[0].map;
  // The origin sits one tile outside the smallest anchor: -24 - 1 = -25, and 0 - 1 = -1 for Y.
  EXPECT_EQ(def.OriginX, -25);
  EXPECT_EQ(def.OriginY, -1);
  EXPECT_NEAR(def.WidthPx, 4218.88, 1e-9);
  EXPECT_NEAR(def.HeightPx, 6246.4, 1e-9);
  // The ASCII map's two safe blocks are 16 x 19 tiles each.
  for (const sim::Rect& z : cases[1].map->SafeZones) {
    EXPECT_EQ(z.W, 640);
    EXPECT_EQ(z.H, 760);
  }
}

TEST(Builtin, SourceFiguresOfTheFallbackMaps) {
  std::string_view txt = BuiltinDefaultASCII();
  EXPECT_EQ(txt.size(), 21745u);
  EXPECT_EQ(txt.substr(0, 25), "name: Orbital Crossfire\n\n");
  std::map<char, int> glyphs;
  // Skips the 25-byte header. The five counts below sum to 21720, which is 21745 - 25, so no other
  // character appears in the grid.
  for (char c : txt.substr(25)) glyphs[c]++;
  EXPECT_EQ(glyphs['\n'], 120);
  EXPECT_EQ(glyphs['#'], 1836);
  EXPECT_EQ(glyphs['.'], 19133);
  EXPECT_EQ(glyphs['S'], 608);
  EXPECT_EQ(glyphs['O'], 23);

  std::string_view lvl = BuiltinSmallLVL();
  EXPECT_EQ(lvl.size(), 4944u);
  Parsed p = ParsePlacementsLVL(lvl);
  ASSERT_EQ(p.Placements.size(), 1236u);
  std::set<TileType> codes;
  std::map<Kind, int> kinds;
  for (const Placement& pl : p.Placements) {
    codes.insert(pl.Code);
    kinds[classicKind(pl.Code)]++;
    // The range matches the compiled size: 557 - 420 + 3 = 140 columns and 610 - 454 + 3 = 159
    // rows.
    EXPECT_TRUE(pl.Anchor.X >= 420 && pl.Anchor.X <= 557 && pl.Anchor.Y >= 454 && pl.Anchor.Y <= 610);
  }
  EXPECT_EQ(codes.size(), 36u);
  // 666 + 476 + 94 = 1236, so every placement is safe, solid or decor, which is why this map
  // compiles with no asteroids.
  EXPECT_EQ(kinds[KindSafe], 666);
  EXPECT_EQ(kinds[KindSolid], 476);
  EXPECT_EQ(kinds[KindDecor], 94);
}

// Every walkable cell of the navigation grid is reachable from every other: no pockets, and no
// base cut off from the rest.
TEST(Builtin, NoUnreachablePockets) {
  struct Case {
    std::string name;
    base::Result<Map> map;
  };
  Case cases[] = {
      {"default", LoadVXMAP(BuiltinDefaultVXMAP())},
      {"ascii", ParseASCII(BuiltinDefaultASCII())},
      {"small", ParseLVL(BuiltinSmallLVL())},
  };
  for (Case& c : cases) {
    ASSERT_TRUE(c.map.ok());
    sim::World w = BuildWorld(*c.map, 1);
    ASSERT_TRUE(w.nav);
    const sim::navGrid& g = *w.nav;
    auto [sc, sr] = g.cellOf(w.SpawnPoints[0]);
    // The search starts from a walkable cell near the first spawn, as the spawn's own cell need
    // not be walkable.
    sim::cellPos start = g.nearestWalkable(sc, sr);
    ASSERT_TRUE(start.found) << c.name;
    std::vector<uint8_t> seen(static_cast<size_t>(g.cols * g.rows), 0);
    std::vector<std::pair<int64_t, int64_t>> stack = {{start.col, start.row}};
    // Cells are marked when pushed, not when popped, so none enters the stack twice and reached
    // counts each once.
    seen[static_cast<size_t>(start.col + start.row * g.cols)] = 1;
    int64_t reached = 0;
    while (!stack.empty()) {
      auto [col, row] = stack.back();
      stack.pop_back();
      reached++;
      for (int dr = -1; dr <= 1; dr++) {
        for (int dc = -1; dc <= 1; dc++) {
          const int64_t nc = col + dc, nr = row + dr;
          // Neighbours of edge cells can lie off the grid, so this test must come before they are
          // used to index seen.
          if ((dc == 0 && dr == 0) || !g.walkable(nc, nr)) continue;
          // A diagonal step needs both cells beside it open: (4,4) to (5,5) requires (5,4) and
          // (4,5). Areas that touch only at a corner therefore count as separate.
          if (dc != 0 && dr != 0 && (!g.walkable(col + dc, row) || !g.walkable(col, row + dr))) continue;
          auto& s = seen[static_cast<size_t>(nc + nr * g.cols)];
          if (s) continue;
          s = 1;
          stack.push_back({nc, nr});
        }
      }
    }
    int64_t walkable = 0;
    for (int64_t r = 0; r < g.rows; r++) {
      for (int64_t col = 0; col < g.cols; col++) walkable += g.walkable(col, r);
    }
    // Steps work equally in both directions, so one start is enough: if it reaches every walkable
    // cell, any cell can reach any other.
    EXPECT_EQ(reached, walkable) << c.name << ": some open space cannot be reached";
    // Walkable space is most of the arena: the lanes are open.
    EXPECT_GT(walkable, g.cols * g.rows / 2) << c.name;
    // Bases at both ends reach each other.
    EXPECT_FALSE(w.FindPath(w.SpawnPoints.front(), w.SpawnPoints.back()).empty()) << c.name;
  }
}

}  // namespace
}  // namespace maps
