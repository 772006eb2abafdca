// A join answer with the largest map grid a host loads, every tile of it a wall of its own code
// in no order so that it deflates as little as a real map can (17 MB on the wire), crosses TCP
// whole and is taken: no frame, inflate or decode bound on the way is smaller than it.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <thread>

#include "client/client.h"
#include "maps/limits.h"
#include "protocol/messages.h"
#include "transport/tcp.h"

namespace client {
namespace {

TEST(BigJoin, TheLargestGridCrossesTCPAndIsTaken) {
  // A full 4,096 x 4,096 LVL and its one-tile margin.
  constexpr int64_t kSide = 4098;
  static_assert(kSide * kSide <= maps::kMaxGridTiles);
  auto ack = std::make_shared<protocol::JoinAck>();
  ack->ShipID = 1;
  ack->Map.Width = ack->Map.Height = kSide * 16;
  ack->Map.GridCols = ack->Map.GridRows = kSide;
  ack->Map.GridTile = 16;
  ack->Map.TileGrid.resize(kSide * kSide);
  uint32_t x = 1;
  for (uint16_t& t : ack->Map.TileGrid) {
    x = x * 1103515245 + 12345;
    t = static_cast<uint16_t>(1 + (x >> 16) % 160);
  }
  ack->Map.Obstacles = {{0, 0, kSide * 16.0, kSide * 16.0 - 1600}};
  auto wire = protocol::EncodeServerFor({.Kind = protocol::ServerJoinAck, .JoinAck = ack}, true);
  ASSERT_TRUE(wire.ok());
  EXPECT_GT(wire->size(), 16u << 20);

  auto ln = transport::Listen("127.0.0.1:0");
  ASSERT_TRUE(ln.ok()) << ln.error().Text();
  auto dialled = transport::Dial((*ln)->Addr());
  ASSERT_TRUE(dialled.ok());
  auto host = (*ln)->Accept();
  ASSERT_TRUE(host.ok());
  auto c = New(std::move(*dialled), "Guest");
  ASSERT_TRUE(c.ok());
  ASSERT_TRUE((*host)->SendReliable(*wire).ok());
  // Bounded by the test's own time limit, far beyond what it takes on any build.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!(*c)->Ready() && (*c)->Refused().empty() && (*c)->Lost().empty() &&
         std::chrono::steady_clock::now() < deadline) {
    (*c)->Poll();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_EQ((*c)->Refused(), "");
  EXPECT_EQ((*c)->Lost(), "");
  ASSERT_TRUE((*c)->Ready());
  EXPECT_EQ((*c)->MapInfo().TileGrid, ack->Map.TileGrid);
}

}  // namespace
}  // namespace client
