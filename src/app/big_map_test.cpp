// The largest map the loader accepts plays on every path a game starts by: single player, a LAN
// host's own join, and a guest joining that host over TCP within the launcher's wait. One tile
// past it is refused at load with the reason.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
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

constexpr int kSide = 4096;             // an LVL's tile coordinates are 12 bits each way
constexpr int64_t kGrid = (kSide + 2) * (kSide + 2);  // and the compiled map's one-tile margin
static_assert(kGrid <= maps::kMaxGridTiles);

// A full LVL: walls of every code in no order, so that its grid deflates as little as a real
// map's can, over all but the last 96 rows, which are left open for the ships.
std::string fullLVL() {
  constexpr int kWallRows = kSide - 96;
  std::string data(static_cast<size_t>(kSide) * kWallRows * 4, '\0');
  uint32_t x = 1;
  char* at = data.data();
  for (uint32_t r = 0; r < kWallRows; r++) {
    for (uint32_t c = 0; c < kSide; c++) {
      x = x * 1103515245 + 12345;
      const uint32_t code = 1 + (x >> 16) % 160;
      const uint32_t word = code << 24 | r << 12 | c;
      const uint8_t le[4] = {static_cast<uint8_t>(word), static_cast<uint8_t>(word >> 8),
                             static_cast<uint8_t>(word >> 16), static_cast<uint8_t>(word >> 24)};
      std::memcpy(at, le, 4);
      at += 4;
    }
  }
  // The corner tile across from the first, so the map spans every column and row.
  const uint32_t corner = 1u << 24 | uint32_t{kSide - 1} << 12 | (kSide - 1);
  for (int i = 0; i < 4; i++) data.push_back(static_cast<char>(corner >> (8 * i)));
  return data;
}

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
  const std::string path = home.dir.path + "/full.lvl";
  ASSERT_TRUE(base::WriteFileAtomic(path, fullLVL()).ok());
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

}  // namespace
}  // namespace app
