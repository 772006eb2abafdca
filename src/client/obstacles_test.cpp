// Obstacles are taken as the map's compile makes them, and only so: whole tiles of the arena's
// grid, none empty, no two on one tile. What real hosts send for real maps passes; the layouts no
// compile makes (a pile of empty rectangles, one tile repeated, a tile past the edge) are refused
// with the reason before anything is indexed or drawn from them.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "client/validate.h"
#include "maps/builtin.h"
#include "maps/coverage.h"
#include "maps/readers.h"
#include "server/arena.h"

namespace client {
namespace {

// Walls and asteroids of every shape the compile merges: a lone tile, a row, a block, an L, and
// asteroids beside and between walls.
constexpr const char* kShapes =
    "#  ###  O#O\n"
    "   ###  ##\n"
    "O  ###  #  OO\n";

snapshot::MapInfo hostMap(std::shared_ptr<const maps::Map> m) {
  server::Config cfg;
  cfg.PrebuiltMap = std::move(m);
  cfg.PlayerShip = "warbird";
  cfg.BotShips = {"javelin", "spider", "shark"};
  auto arena = server::NewArena(cfg);
  EXPECT_TRUE(arena.ok()) << arena.error().Text();
  return arena.ok() ? (*arena)->MapInfo() : snapshot::MapInfo{};
}

TEST(Obstacles, WhatHostsSendForRealMapsPasses) {
  struct Case {
    std::string name;
    base::Result<maps::Map> map;
  };
  std::vector<Case> cases;
  cases.push_back({"built-in ASCII", maps::ParseASCII(maps::BuiltinDefaultASCII())});
  cases.push_back({"built-in VXMAP", maps::LoadVXMAP(maps::BuiltinDefaultVXMAP())});
  cases.push_back({"built-in LVL", maps::ParseLVL(maps::BuiltinSmallLVL())});
  // Tile sizes whose multiples are not exact in binary, the smallest and the largest.
  for (const char* ts : {"40", "0.3", "7.3", "1e-300", "1024"}) {
    cases.push_back({std::string("shapes at ") + ts + " px", maps::ParseASCII(std::string("tilesize: ") + ts + "\n\n" + kShapes)});
  }
  for (Case& k : cases) {
    SCOPED_TRACE(k.name);
    ASSERT_TRUE(k.map.ok()) << k.map.error().Text();
    const snapshot::MapInfo info = hostMap(std::make_shared<const maps::Map>(std::move(*k.map)));
    ASSERT_FALSE(info.Obstacles.empty());
    const base::Status st = CheckMapInfo(info);
    EXPECT_TRUE(st.ok()) << st.error().Text();
  }
}

// An 8 x 4 grid of 16 px tiles, the arena 128 x 64 px.
snapshot::MapInfo grid() {
  snapshot::MapInfo m;
  m.Width = 128;
  m.Height = 64;
  m.GridCols = 8;
  m.GridRows = 4;
  m.GridTile = 16;
  return m;
}

TEST(Obstacles, TheEdgesOfTheGrid) {
  std::vector<sim::Rect> everyTile;
  for (double y = 0; y < 64; y += 16) {
    for (double x = 0; x < 128; x += 16) everyTile.push_back({x, y, 16, 16});
  }
  const double below16 = std::nextafter(16.0, 0.0);
  const struct {
    const char* name;
    std::vector<sim::Rect> obstacles;
    std::vector<sim::Rect> asteroids;
    std::string error;  // "" passes
  } cases[] = {
      {"one wall the whole arena", {{0, 0, 128, 64}}, {}, ""},
      {"a tile in the far corner", {{112, 48, 16, 16}}, {}, ""},
      {"every tile a wall of its own: as many as the grid holds", everyTile, {}, ""},
      {"walls, then asteroids also listed as obstacles", {{0, 0, 32, 16}, {32, 0, 16, 16}}, {{32, 0, 16, 16}}, ""},
      {"one more than the grid holds", [&] {
         auto v = everyTile;
         v.push_back({48, 32, 16, 16});
         return v;
       }(), {}, "client: map information: obstacle 32 shares a tile with another"},
      {"empty", {{0, 0, 0, 0}}, {}, "client: map information: obstacle 0 is empty (0x0)"},
      {"no height", {{16, 16, 16, 0}}, {}, "client: map information: obstacle 0 is empty (16x0)"},
      {"one tile past the right edge", {{128, 0, 16, 16}}, {},
       "client: map information: obstacle 0 (128, 0, 16, 16) is not whole tiles of 16 px inside the arena"},
      {"reaching a tile past the bottom", {{0, 32, 16, 48}}, {},
       "client: map information: obstacle 0 (0, 32, 16, 48) is not whole tiles of 16 px inside the arena"},
      {"a tile before the left edge", {{-16, 0, 16, 16}}, {},
       "client: map information: obstacle 0 (-16, 0, 16, 16) is not whole tiles of 16 px inside the arena"},
      {"half a tile off the grid", {{8, 0, 16, 16}}, {},
       "client: map information: obstacle 0 (8, 0, 16, 16) is not whole tiles of 16 px inside the arena"},
      {"the smallest step short of a tile", {{0, 0, below16, 16}}, {},
       "client: map information: obstacle 0 (0, 0, 15.999999999999998, 16) is not whole tiles of 16 px inside the arena"},
      {"two walls on one tile", {{0, 0, 32, 32}, {16, 16, 32, 32}}, {},
       "client: map information: obstacle 1 shares a tile with another"},
      {"touching walls", {{0, 0, 32, 32}, {32, 0, 32, 32}, {0, 32, 64, 16}}, {}, ""},
      {"an asteroid of two tiles", {{0, 0, 32, 16}}, {{0, 0, 32, 16}},
       "client: map information: asteroid 0 (0, 0, 32, 16) is not one tile of 16 px inside the arena"},
      {"two asteroids on one tile", {{0, 0, 16, 16}}, {{0, 0, 16, 16}, {0, 0, 16, 16}},
       "client: map information: asteroid 1 shares a tile with another"},
      {"an empty asteroid", {}, {{0, 0, 0, 0}}, "client: map information: asteroid 0 is empty (0x0)"},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    snapshot::MapInfo m = grid();
    m.Obstacles = k.obstacles;
    m.Asteroids = k.asteroids;
    const base::Status st = CheckMapInfo(m);
    EXPECT_EQ(st.ok() ? "" : st.error().Text(), k.error);
  }
}

// Tiles are counted on the grid the arena is: without one, or on one of another size, no
// obstacle can be told to be whole tiles. A map without obstacles needs none.
TEST(Obstacles, NeedTheArenaToBeItsGrid) {
  const struct {
    const char* name;
    void (*edit)(snapshot::MapInfo&);
    std::string error;
  } cases[] = {
      {"no grid", [](snapshot::MapInfo& m) { m.GridCols = m.GridRows = 0; m.GridTile = 0; },
       "client: map information: arena 128x64 is not its grid of 0x0 tiles of 0 px"},
      {"a column short", [](snapshot::MapInfo& m) { m.GridCols = 7; },
       "client: map information: arena 128x64 is not its grid of 7x4 tiles of 16 px"},
      {"a pixel taller", [](snapshot::MapInfo& m) { m.Height = 65; },
       "client: map information: arena 128x65 is not its grid of 8x4 tiles of 16 px"},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    snapshot::MapInfo m = grid();
    k.edit(m);
    EXPECT_TRUE(CheckMapInfo(m).ok());
    m.Obstacles = {{0, 0, 16, 16}};
    const base::Status st = CheckMapInfo(m);
    EXPECT_EQ(st.ok() ? "" : st.error().Text(), k.error);
  }
}

// At the count the index takes, the layouts that cost most to index and draw are refused at the
// first rectangle no compile makes.
TEST(Obstacles, PilesAtTheIndexBoundAreRefusedAtTheFirstBadOne) {
  snapshot::MapInfo m;
  m.Width = m.Height = 4000;
  m.GridCols = m.GridRows = 250;
  m.GridTile = 16;
  const struct {
    const char* name;
    sim::Rect r;
    std::string error;
  } cases[] = {
      {"empty, all at one point", {0, 0, 0, 0}, "client: map information: obstacle 0 is empty (0x0)"},
      {"one tile, repeated", {1984, 1984, 16, 16}, "client: map information: obstacle 1 shares a tile with another"},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    m.Obstacles.assign(maps::kMaxIndexEntries, k.r);
    const base::Status st = CheckMapInfo(m);
    EXPECT_EQ(st.ok() ? "" : st.error().Text(), k.error);
  }
}

}  // namespace
}  // namespace client
