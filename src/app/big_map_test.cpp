// The largest map the loader accepts plays on every path a game starts by: single player, a LAN
// host's own join, and a guest joining that host over TCP within the launcher's wait. One tile
// past it is refused at load with the reason. (A grid of that size whose every tile differs
// crosses TCP in client/big_join_test.cpp.)
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>
#include <thread>

#include "app/inprocess.h"
#include "app/shell.h"
#include "app/testing_util.h"
#include "base/files.h"
#include "maps/limits.h"
#include "transport/tcp.h"

namespace app {
namespace {

using apptest::QuickSingle;
using configHome = apptest::ConfigHome;
using clock_type = std::chrono::steady_clock;

// Walls at two corners of a square of side tiles: its grid, with the compiled map's one-tile
// margin, is (side + 2) tiles a side, all but two of them open; wide adds a column. Its 8 px
// tiles keep the arena's navigation grid, which is not what is measured here, small.
std::string cornersMap(int side, bool wide = false) {
  std::string text = "tilesize: 8\n\n#\n";
  text.append(static_cast<size_t>(side - 2), '\n');
  text.append(static_cast<size_t>(side - 1 + (wide ? 1 : 0)), ' ');
  text += "#\n";
  return text;
}

// The largest square grid the loader makes: 4,123 tiles a side, a full LVL's 4,096 and more.
constexpr int kSide = 4121;
constexpr int64_t kGrid = int64_t{kSide + 2} * (kSide + 2);
static_assert(kGrid <= maps::kMaxGridTiles && int64_t{kSide + 3} * (kSide + 2) > maps::kMaxGridTiles);

double msSince(clock_type::time_point t) {
  return std::chrono::duration<double, std::milli>(clock_type::now() - t).count();
}

// The joined client plays on: a few ticks, and snapshots still come with nothing lost.
void playsOn(Started& st, client::Client& c) {
  for (int i = 0; i < 5; i++) {
    st.pump(1.0 / 120);
    c.Poll();
  }
  EXPECT_EQ(c.Lost(), "");
  EXPECT_GE(c.MapInfo().TileGrid.size(), static_cast<size_t>(kGrid));
}

TEST(BigMap, TheLargestMapTheLoaderTakesPlaysAlonePerHostAndForAGuest) {
  configHome home;
  const std::string path = home.dir.path + "/full.txt";
  ASSERT_TRUE(base::WriteFileAtomic(path, cornersMap(kSide)).ok());
  singleConfig s = QuickSingle();
  s.mapPath = path;

  auto t = clock_type::now();
  {
    auto single = startSingle(false, s);
    ASSERT_TRUE(single.ok()) << single.error().Text();
    std::fprintf(stderr, "single player: started and joined in %.0f ms\n", msSince(t));
    EXPECT_EQ(single->client->MapInfo().TileGrid.size(), static_cast<size_t>(kGrid));
    playsOn(*single, *single->client);
  }

  HostOptions h;
  h.Port = "0";
  h.MapPath = path;
  h.Bots = 1;
  h.Mode = "ffa";
  t = clock_type::now();
  auto host = startHost(s, h);
  ASSERT_TRUE(host.ok()) << host.error().Text();
  std::fprintf(stderr, "LAN host: started and joined in %.0f ms\n", msSince(t));
  playsOn(*host, *host->client);

  // The guest joins as the command line's -connect does, while the host runs.
  const std::string addr = "127.0.0.1:" + host->hostAddr().substr(host->hostAddr().rfind(':') + 1);
  auto conn = transport::Dial(addr);
  ASSERT_TRUE(conn.ok()) << conn.error().Text();
  auto guest = client::New(std::move(*conn), "Guest");
  ASSERT_TRUE(guest.ok());
  std::atomic<bool> done{false};
  std::thread hostLoop([&] {
    while (!done) {
      host->pump(1.0 / 120);
      host->client->Poll();
      std::this_thread::sleep_for(std::chrono::milliseconds(8));
    }
  });
  t = clock_type::now();
  const base::Status joined = awaitRemoteJoin(**guest, addr);
  const double joinMs = msSince(t);
  for (int i = 0; i < 50 && joined.ok() && (*guest)->Lost().empty(); i++) {
    (*guest)->Poll();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  done = true;
  hostLoop.join();
  ASSERT_TRUE(joined.ok()) << joined.error().Text();
  std::fprintf(stderr, "guest over TCP: joined in %.0f ms\n", joinMs);
  EXPECT_EQ((*guest)->MapInfo().TileGrid.size(), static_cast<size_t>(kGrid));
  EXPECT_EQ((*guest)->Lost(), "");
  host->shutdown();
}

TEST(BigMap, OneColumnPastTheLargestIsRefusedAtLoad) {
  configHome home;
  const std::string path = home.dir.path + "/wide.txt";
  ASSERT_TRUE(base::WriteFileAtomic(path, cornersMap(kSide, true)).ok());
  singleConfig s = QuickSingle();
  s.mapPath = path;
  auto single = startSingle(false, s);
  ASSERT_FALSE(single.ok());
  EXPECT_EQ(single.error().Text(), "load map: map of 4124 x 4123 tiles is too large (at most 17000000 tiles)");
}

}  // namespace
}  // namespace app

