// A map its clients cannot take is one the arena does not serve: both refuse it, for one reason.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "base/files.h"
#include "client/validate.h"
#include "maps/compile.h"
#include "server/arena.h"

namespace client {
namespace {

TEST(MapLimit, TheArenaRefusesAtLoadAMapItsClientsRefuse) {
  // A checkerboard of 64 px walls, 2,280 tiles a side: no two walls meet, so each is a rectangle
  // of its own, 2.6 M of them filling 4.22 M bucket entries, just past what an index takes. The
  // arena and the size of the map allow it.
  constexpr int n = 2280;
  constexpr double ts = 64;
  std::string text = "tilesize: 64\n\n";
  text.reserve(text.size() + static_cast<size_t>(n) * (n + 1));
  maps::FlagGrid walls = maps::FlagGrid::New(n + 2, n + 2);  // the compiled map's one-tile margin
  for (int r = 0; r < n; r++) {
    for (int c = 0; c < n; c++) {
      const bool wall = (r + c) % 2 == 0;
      text += wall ? '#' : '.';
      if (wall) walls.set(c + 1, r + 1);
    }
    text += '\n';
  }
  const std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                    ("vexal-maplimit-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
  std::filesystem::create_directories(dir);
  const std::string path = (dir / "checkers.txt").string();
  ASSERT_TRUE(base::WriteFile(path, text).ok());

  server::Config cfg;
  cfg.MapPath = path;
  cfg.PlayerShip = "warbird";
  cfg.BotShips = {"javelin", "spider", "shark"};
  auto arena = server::NewArena(cfg);
  std::filesystem::remove_all(dir);
  ASSERT_FALSE(arena.ok()) << "the arena built a map no client takes";
  EXPECT_EQ(arena.error().Text(), "load map: obstacles cover too much of the map");

  // What the arena would have sent: the same walls, as its compiler meshes them.
  snapshot::MapInfo info;
  info.Width = info.Height = (n + 2) * ts;
  info.Obstacles = maps::greedyMesh(walls, ts);
  ASSERT_EQ(info.Obstacles.size(), static_cast<size_t>(n) * n / 2);
  const base::Status st = CheckMapInfo(info);
  ASSERT_FALSE(st.ok());
  EXPECT_EQ(st.error().Text(), "client: map information: obstacles cover too much of the map");
}

}  // namespace
}  // namespace client
