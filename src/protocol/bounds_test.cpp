// A server message small on the wire may hold no more than its kind really carries: each list and
// text is refused at its count, before its elements are read or inflated, and each kind at what
// it may take in memory. Messages at their largest real size still decode.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "protocol/bomb_testing.h"
#include "protocol/envelope.h"
#include "protocol/messages.h"
#include "protocol/messages_wire.h"

namespace protocol {
namespace {

using bombtest::Bomb;
using bombtest::Bytes;
using bombtest::ServerBomb;

std::string outcome(const Bytes& wire) {
  auto m = DecodeServer(wire);
  return m.ok() ? "ok" : m.error().Text();
}

TEST(Bounds, EachListAndTextIsRefusedAtItsCount) {
  const std::string events = "recordstream: field snapshot.World.Events: ";
  const std::string status = "recordstream: field snapshot.ModeState.Status: ";
  struct Case {
    const char* what;
    Bomb bomb;
    std::string error;
  };
  const Case cases[] = {
      {"events at the bound", ServerBomb(ServerSnapshot, {"Snapshot", "Events"}, 16'384), "ok"},
      {"events one past", ServerBomb(ServerSnapshot, {"Snapshot", "Events"}, 16'385),
       events + "16385 elements, more than the 16384 allowed"},
      {"395,000 events", ServerBomb(ServerSnapshot, {"Snapshot", "Events"}, 395'000),
       events + "395000 elements, more than the 16384 allowed"},
      // Elements are one byte each on the wire and tens in memory: the count is refused before
      // the zeros behind it are inflated.
      {"60 M events", ServerBomb(ServerSnapshot, {"Snapshot", "Events"}, 60'000'000),
       events + "60000000 elements, more than the 16384 allowed"},
      {"a status text at the bound", ServerBomb(ServerSnapshot, {"Snapshot", "Mode", "Status"}, 4096),
       "ok"},
      {"a status text one past", ServerBomb(ServerSnapshot, {"Snapshot", "Mode", "Status"}, 4097),
       status + "4097 bytes of text, more than the 4096 allowed"},
      {"a 64 MiB status text", ServerBomb(ServerSnapshot, {"Snapshot", "Mode", "Status"}, (64 << 20) - 64),
       status + "67108800 bytes of text, more than the 4096 allowed"},
      {"a chat line", ServerBomb(ServerChat, {"Chat", "Text"}, 1 << 20),
       "recordstream: field protocol.ChatLine.Text: 1048576 bytes of text, more than the 4096 allowed"},
      {"a refusal", ServerBomb(ServerReject, {"Reject", "Reason"}, 5000),
       "recordstream: field protocol.RejectMsg.Reason: 5000 bytes of text, more than the 4096 allowed"},
      {"ships", ServerBomb(ServerSnapshot, {"Snapshot", "Ships"}, 5000),
       "recordstream: field snapshot.World.Ships: 5000 elements, more than the 4096 allowed"},
      {"projectiles", ServerBomb(ServerSnapshot, {"Snapshot", "Bullets"}, 300'000),
       "recordstream: field snapshot.World.Bullets: 300000 elements, more than the 262144 allowed"},
      {"standings", ServerBomb(ServerSnapshot, {"Snapshot", "Mode", "Standings"}, 10'000),
       "recordstream: field snapshot.ModeState.Standings: 10000 elements, more than the 4096 allowed"},
      {"the pilot log", ServerBomb(ServerState, {"State", "PilotLog"}, 4097),
       "recordstream: field loadout.State.PilotLog: 4097 elements, more than the 4096 allowed"},
      {"the pilot's ships", ServerBomb(ServerJoinAck, {"JoinAck", "State", "Ships"}, 1'000'000),
       "recordstream: field loadout.State.Ships: 1000000 elements, more than the 1024 allowed"},
      {"the roster", ServerBomb(ServerJoinAck, {"JoinAck", "Loadouts"}, 60'000),
       "recordstream: field protocol.JoinAck.Loadouts: 60000 elements, more than the 4096 allowed"},
      {"the map grid", ServerBomb(ServerJoinAck, {"JoinAck", "Map", "TileGrid"}, 60'000'000),
       "recordstream: field snapshot.MapInfo.TileGrid: 60000000 elements, more than the 17000000 "
       "allowed"},
      // The largest grid the map loader makes decodes; one tile more is refused at its count.
      {"a full map grid", ServerBomb(ServerJoinAck, {"JoinAck", "Map", "TileGrid"}, 17'000'000), "ok"},
      {"a map grid one past", ServerBomb(ServerJoinAck, {"JoinAck", "Map", "TileGrid"}, 17'000'001),
       "recordstream: field snapshot.MapInfo.TileGrid: 17000001 elements, more than the 17000000 "
       "allowed"},
  };
  for (const Case& c : cases) {
    const Bytes wire = bombtest::Deflated(c.bomb);
    EXPECT_LT(wire.size(), 100u << 10) << c.what;
    EXPECT_EQ(outcome(wire), c.error) << c.what;
    if (c.bomb.zeros < (1u << 20)) {
      EXPECT_EQ(outcome(bombtest::Plain(c.bomb)), c.error) << c.what << " (plain)";
    }
  }
}

TEST(Bounds, PayloadsThatAreNoMessageAreRefusedWithTheirReason) {
  Bytes garbage = {kVersion, 1};
  for (uint32_t i = 0, x = 12345; i < 64'000; i++) {
    x = x * 1103515245 + 12345;
    garbage.push_back(static_cast<uint8_t>(x >> 16));
  }
  garbage[2] = 0xFF;  // a final block of the reserved type
  struct Case {
    const char* what;
    Bytes wire;
    std::string error;
  };
  const Case cases[] = {
      {"64 MiB of deflated zeros", bombtest::DeflatedZeros(64 << 20), "recordstream: data ends inside a value"},
      {"garbage", garbage, "flate: decompress: invalid block type"},
      // The definitions of an honest message take 3.6 kB.
      {"definitions past their bound",
       bombtest::Deflated(Bomb{.head = {0xFC, 0x04, 0x00, 0x00, 0x00, 0x7F}, .zeros = 1 << 20, .tail = {}}),
       "recordstream: definitions take more than 65536 bytes"},
      // A value that ends long before its message: the rest is never inflated.
      {"a message of 65 MiB", bombtest::Deflated(ServerBomb(ServerChat, {"Chat", "Text"}, 100, 65 << 20)),
       "ok"},
  };
  for (const Case& c : cases) EXPECT_EQ(outcome(c.wire), c.error) << c.what;
}

// The largest that real hosts send: a snapshot of 100,000 projectiles, and a join answer with a
// map of 1,024 x 1,024 tiles, a full roster and a pilot log of 500 entries. (A join answer with
// the largest grid crosses TCP in client/big_join_test.cpp.)
TEST(Bounds, MessagesAtTheirLargestRealSizeDecode) {
  auto world = std::make_shared<snapshot::World>();
  world->Tick = 7;
  world->Bullets.resize(100'000);
  for (size_t i = 0; i < world->Bullets.size(); i++) {
    world->Bullets[i].ID = 1000 + i;
    world->Bullets[i].Pos = {static_cast<double>(i % 4000), static_cast<double>(i / 4000)};
  }
  world->Events.resize(4096);
  const ServerMsg snap{.Kind = ServerSnapshot, .Snapshot = world};

  auto ack = std::make_shared<JoinAck>();
  ack->Map.GridCols = ack->Map.GridRows = 1024;
  ack->Map.TileGrid.resize(1024 * 1024);
  for (size_t i = 0; i < ack->Map.TileGrid.size(); i++) ack->Map.TileGrid[i] = static_cast<uint16_t>(i % 300);
  ack->Map.Obstacles.resize(20'000, sim::Rect{1, 2, 3, 4});
  ack->Loadouts.resize(64);
  for (loadout::Loadout& l : ack->Loadouts) l.Name = "Warbird";
  ack->State.PilotLog.resize(500);
  for (loadout::LogEntry& e : ack->State.PilotLog) e.Victim = "someone";
  ack->State.Ships.resize(64);
  const ServerMsg join{.Kind = ServerJoinAck, .JoinAck = ack};

  for (const ServerMsg* m : {&snap, &join}) {
    for (const bool compress : {true, false}) {
      auto wire = EncodeServerFor(*m, compress);
      ASSERT_TRUE(wire.ok());
      auto back = DecodeServer(*wire);
      ASSERT_TRUE(back.ok()) << back.error().Text();
      if (m == &snap) {
        ASSERT_TRUE(back->Snapshot);
        EXPECT_EQ(back->Snapshot->Bullets.size(), 100'000u);
        EXPECT_EQ(back->Snapshot->Bullets.back().ID, world->Bullets.back().ID);
      } else {
        ASSERT_TRUE(back->JoinAck);
        EXPECT_EQ(back->JoinAck->Map.TileGrid, ack->Map.TileGrid);
        EXPECT_EQ(back->JoinAck->State.PilotLog.size(), 500u);
      }
    }
  }
}

// Every list of a snapshot at its count and every text at its bound at once: what a host may
// send, all of it, stays within what a snapshot may hold.
TEST(Bounds, ASnapshotWithEveryFieldAtItsBoundDecodes) {
  auto world = std::make_shared<snapshot::World>();
  const std::string text(kMaxServerText, 'n');
  world->Ships.resize(snapshot::kMaxShips);
  for (snapshot::Ship& s : world->Ships) s.Name = s.Pilot = s.HullType = s.PersonaName = text;
  world->Bullets.resize(snapshot::kMaxBullets);
  world->Events.resize(snapshot::kMaxEvents);
  world->Mode.Name = world->Mode.Status = world->Mode.Winner = text;
  world->Mode.Standings.resize(kMaxServerCount);
  for (uint64_t i = 0; i < kMaxServerCount; i++) world->Mode.ShipLives[i] = 1;
  auto wire = EncodeServerFor({.Kind = ServerSnapshot, .Snapshot = world}, true);
  ASSERT_TRUE(wire.ok());
  auto back = DecodeServer(*wire);
  ASSERT_TRUE(back.ok()) << back.error().Text();
  EXPECT_EQ(back->Snapshot->Ships.back().PersonaName, text);
  EXPECT_EQ(back->Snapshot->Mode.ShipLives.size(), kMaxServerCount);
}

}  // namespace
}  // namespace protocol
