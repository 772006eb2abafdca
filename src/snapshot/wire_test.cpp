/*
 * Pins the wire format of the snapshot records from two sides. One test compares the registered
 * fields with lists and counts written out by hand, so a change to those tables has to be repeated
 * here. The others fill a record, encode it, decode the bytes and compare the two, then show that
 * lookup indexes stay behind and must be rebuilt by the receiver.
 */
#include "snapshot/wire.h"

#include <gtest/gtest.h>

#include "recordstream/reader.h"
#include "recordstream/writer.h"

namespace snapshot {
namespace {

// Keeps the table's order, so the comparisons fail on a reordered field as well as on an added,
// dropped or renamed one.
std::vector<std::string> fieldNames(const recordstream::Type& t) {
  std::vector<std::string> out;
  for (const recordstream::Field& f : t.fields) out.emplace_back(f.name);
  return out;
}

// What a viewer may learn of a ship and a projectile, and nothing more.
TEST(Wire, SnapshotRecordsCarryExactlyTheirFields) {
  EXPECT_EQ(fieldNames(recordstream::TypeOf<Ship>()),
            (std::vector<std::string>{"ID", "Name", "Pilot", "HullType", "PersonaName", "Pos",
                                      "Vel", "Angle", "Stats", "Control", "Loadout", "Energy",
                                      "Alive", "Benched", "IsBot", "Warped", "RespawnTimer",
                                      "Score", "Bounty", "Exp", "GunLevel", "BombLevel",
                                      "BombProx", "Freq"}));
  EXPECT_EQ(fieldNames(recordstream::TypeOf<Bullet>()),
            (std::vector<std::string>{"ID", "OwnerID", "Pos", "Vel", "Level", "Bounces", "IsBomb",
                                      "IsMine", "IsShrapnel"}));
  EXPECT_EQ(fieldNames(recordstream::TypeOf<World>()),
            (std::vector<std::string>{"Tick", "AckSeq", "Mode", "Ships", "Bullets", "Events"}));
  EXPECT_EQ(fieldNames(recordstream::TypeOf<MapInfo>()),
            (std::vector<std::string>{"Width", "Height", "Wall", "Bounce", "Obstacles",
                                      "Asteroids", "SafeZone", "SafeZones", "HillZones",
                                      "Wormholes", "Tileset", "TileGrid", "GridCols", "GridRows",
                                      "GridTile"}));
  EXPECT_EQ(recordstream::TypeOf<sim::ShipStats>().fields.size(), 35u);
  EXPECT_EQ(recordstream::TypeOf<ModeState>().fields.size(), 10u);
}

TEST(Wire, SnapshotRoundTripsAndNeedsReindex) {
  World s;
  s.Tick = 9;
  // Above 2147483647 but within 32 unsigned bits, so a signed 32-bit step on the way would change
  // it.
  s.AckSeq = 4000000000u;
  s.Mode.Name = "ELIMINATION";
  s.Mode.Standings = {{-1, 2}, {3, 0}};
  s.Mode.ShipLives = {{7, 0}, {8, 2}};
  s.Mode.Hill = {1, 2, 3, 4};
  s.Ships.push_back({.ID = 7, .Pilot = "Vega", .Pos = {1.5, -2}, .Freq = -1});
  s.Ships.back().Stats.MaxEnergy = 1000;
  s.Ships.back().Control.Afterburner = true;
  s.Bullets.push_back({.ID = 8, .OwnerID = 7, .Level = 3, .IsShrapnel = true});
  s.Events.push_back({.Type = sim::EventKill, .Killer = "Vega", .MoneyReward = 120});
  // Indexes the source, so the failed lookup on the decoded copy shows an index left behind, not
  // one never built.
  s.Reindex();

  auto bytes = recordstream::Encode(s);
  ASSERT_TRUE(bytes.ok()) << bytes.error().Text();
  auto back = recordstream::Decode<World>(*bytes);
  ASSERT_TRUE(back.ok()) << back.error().Text();
  EXPECT_EQ(back->Tick, 9u);
  EXPECT_EQ(back->AckSeq, 4000000000u);
  EXPECT_EQ(back->Mode.Standings.size(), 2u);
  EXPECT_EQ(back->Mode.Standings[0].Freq, -1);
  EXPECT_EQ(back->Mode.ShipLives, s.Mode.ShipLives);
  EXPECT_EQ(back->Mode.Hill, s.Mode.Hill);
  ASSERT_EQ(back->Ships.size(), 1u);
  EXPECT_EQ(back->Ships[0].Pilot, "Vega");
  EXPECT_EQ(back->Ships[0].Pos, (sim::Vec2{1.5, -2}));
  EXPECT_EQ(back->Ships[0].Freq, -1);
  EXPECT_EQ(back->Ships[0].Stats, s.Ships[0].Stats);
  EXPECT_EQ(back->Ships[0].Control, s.Ships[0].Control);
  EXPECT_EQ(back->Bullets[0].OwnerID, 7u);
  EXPECT_EQ(back->Events, s.Events);
  EXPECT_EQ(back->ShipByID(7), nullptr);  // the index never travels
  back->Reindex();
  // The result points into Ships, so it holds only until that list is replaced or grows.
  EXPECT_EQ(back->ShipByID(7), &back->Ships[0]);
}

TEST(Wire, MapInfoArrivesUnindexed) {
  MapInfo m;
  m.Width = 4096;
  m.Height = 4096;
  m.Obstacles = {{0, 0, 10, 10}, {3000, 3000, 10, 10}};
  m.SafeZones = {{100, 100, 50, 50}};
  m.Wormholes = {{.Pos = {1, 2}, .Radius = 30, .Dest = {}}};
  m.Tileset = {0x89, 'P', 'N', 'G'};
  // Includes both ends of the unsigned 16-bit range.
  m.TileGrid = {0, 1, 65535};
  m.GridCols = 3;
  m.GridRows = 1;
  // Compared with exact equality below, so the double must arrive at full precision; 20.48 would
  // fail.
  m.GridTile = 20.480000000000004;
  m.Init();

  auto bytes = recordstream::Encode(m);
  ASSERT_TRUE(bytes.ok()) << bytes.error().Text();
  auto back = recordstream::Decode<MapInfo>(*bytes);
  ASSERT_TRUE(back.ok()) << back.error().Text();
  EXPECT_EQ(back->Obstacles, m.Obstacles);
  EXPECT_EQ(back->Wormholes, m.Wormholes);
  EXPECT_EQ(back->Tileset, m.Tileset);
  EXPECT_EQ(back->TileGrid, m.TileGrid);
  EXPECT_EQ(back->GridTile, m.GridTile);
  EXPECT_FALSE(back->Indexed());
  std::vector<sim::Rect> got;
  // Unindexed, the query returns both obstacles, even the one at 3000 far outside the area; after
  // Init only the one at the origin is left.
  EXPECT_EQ(back->ObstaclesInRect(got, {0, 0, 20, 20}).size(), 2u);
  back->Init();
  got.clear();
  EXPECT_EQ(back->ObstaclesInRect(got, {0, 0, 20, 20}).size(), 1u);
}

}  // namespace
}  // namespace snapshot
