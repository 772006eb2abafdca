/*
 * Sends filled-in messages through encode and decode and checks that they come back unchanged.
 * Client messages are compared field by field. Server messages go through a loop over both
 * envelope forms, where the decoded message is encoded again and must give the same bytes. A few
 * server records are then compared directly with freshly built samples, so the sample builders
 * must return the same values on every call.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "protocol/messages.h"
#include "protocol/messages_wire.h"

namespace protocol {
namespace {

using Bytes = std::vector<uint8_t>;

TEST(MessageRoundTrip, ClientKindsRoundTrip) {
  Command cmd{.Kind = 17, .ShipID = 7, .Hull = "javelin", .Cat = "Gun", .Idx = 3,
              .Freq = -1, .Persona = "Ace", .Benched = true, .Mode = "koth", .Text = "hi",
              .Team = true, .Value = 0.25, .ModeTarget = 10, .ModePrize = 500};
  ClientMsg join{.Kind = ClientJoin, .Join = std::make_shared<JoinReq>(JoinReq{.Name = "You", .Token = "t0k"})};
  ClientMsg cm{.Kind = ClientCmd, .Cmd = std::make_shared<Command>(cmd)};
  // The encode result is dereferenced unchecked, so this relies on encoding to succeed; only the
  // decode result is tested.
  auto j = DecodeClient(*EncodeClient(join));
  ASSERT_TRUE(j.ok());
  ASSERT_TRUE(j->Join);
  EXPECT_EQ(j->Join->Name, "You");
  EXPECT_EQ(j->Join->Token, "t0k");
  // Members that were not sent must stay null, since the receiver tells them apart by presence.
  EXPECT_FALSE(j->Input || j->Cmd);

  auto c = DecodeClient(*EncodeClient(cm));
  ASSERT_TRUE(c.ok());
  ASSERT_TRUE(c->Cmd);
  const Command& b = *c->Cmd;
  EXPECT_EQ(b.Kind, 17);
  EXPECT_EQ(b.ShipID, 7u);
  EXPECT_EQ(b.Hull, "javelin");
  EXPECT_EQ(b.Cat, "Gun");
  EXPECT_EQ(b.Idx, 3);
  EXPECT_EQ(b.Freq, -1);
  EXPECT_EQ(b.Persona, "Ace");
  EXPECT_TRUE(b.Benched);
  EXPECT_EQ(b.Mode, "koth");
  EXPECT_EQ(b.Text, "hi");
  EXPECT_TRUE(b.Team);
  // 0.25 is exact in binary, and the codec must return the same double, so no tolerance is needed.
  EXPECT_EQ(b.Value, 0.25);
  EXPECT_EQ(b.ModeTarget, 10);
  EXPECT_EQ(b.ModePrize, 500);
}

JoinAck sampleAck() {
  JoinAck a;
  a.ShipID = 3;
  a.Token = "secret";
  a.Admin = true;
  a.Hosted = true;
  a.Map.Width = 2048;
  a.Map.Height = 1024;
  a.Map.Wall = 16;
  a.Map.Bounce = 0.5;
  a.Map.Obstacles = {{0, 0, 32, 32}, {100, 100, 20, 40}};
  a.Map.Asteroids = {{100, 100, 20, 40}};
  a.Map.SafeZones = {{500, 500, 64, 64}};
  a.Map.HillZones = {{900, 400, 80, 80}};
  a.Map.Wormholes = {{.Pos = {300, 300}, .Radius = 20, .Dest = {1500, 700}}};
  a.Map.Tileset = {0x89, 'P', 'N', 'G'};
  // Six tiles for 3 columns by 2 rows. 65535 is the largest 16-bit value, so a tile cut to fewer
  // bits would show.
  a.Map.TileGrid = {0, 1, 220, 65535, 250, 3};
  a.Map.GridCols = 3;
  a.Map.GridRows = 2;
  // Needs the full precision of a double; passing through a float would change it.
  a.Map.GridTile = 20.480000000000004;
  a.Rules = config::BuiltinGame();
  a.Loadouts = {{.Name = "Warbird", .Stats = {.MaxThrust = 200, .MaxSpeed = 400}, .HullType = "warbird",
                 .BombProx = 2}};
  a.State.Money = 1234;
  a.State.OwnedHulls = {"warbird", "shark"};
  a.State.PilotLog = {{.When = "10:00:00", .Unix = 1700000000, .Victim = "Ace", .Money = 100,
                       .Exp = 5, .Death = true, .Credits = 1234}};
  // Armor has a count of zero on purpose: the entry must survive as an entry and not vanish as a
  // default value. The comparison of State below would notice.
  a.State.Ships = {{.ID = 3, .Base = {.Stats = {.Radius = 14}, .Gun = 1, .Bomb = 1, .Prox = 2},
                    .Items = {{"Gun", 2}, {"Armor", 0}}, .Tier = 0.5, .TierTarget = 0.75,
                    .Heat = 1.5, .Manual = true}};
  return a;
}

snapshot::World sampleSnapshot() {
  snapshot::World w;
  w.Tick = 42;
  // Above 2147483647, the largest signed 32-bit value, so a signed conversion on the way would
  // show.
  w.AckSeq = 4000000000u;
  // Ship 9 has zero lives left and must still be in the map after decoding.
  w.Mode = {.Name = "Elimination", .Status = "3 left", .Hill = {1, 2, 3, 4}, .Over = true,
            .ResetIn = 9.5, .Winner = "Team 1", .Target = 3, .Prize = 500,
            .Standings = {{0, 4}, {1, 2}}, .ShipLives = {{3, 2}, {9, 0}}};
  snapshot::Ship s;
  s.ID = 3;
  s.Name = "Warbird";
  s.Pilot = "You";
  s.HullType = "warbird";
  s.PersonaName = "Balanced";
  s.Pos = {10.5, -20};
  s.Vel = {1, 2};
  s.Angle = -3.1;
  s.Stats.MaxEnergy = 1500;
  s.Control = {.Left = true, .Afterburner = true};
  s.Loadout.EnergyScanner = true;
  s.Energy = 1499.5;
  s.Alive = s.Benched = s.IsBot = s.Warped = true;
  s.RespawnTimer = 2;
  s.Score = -1;
  s.Bounty = 20;
  s.Exp = 50;
  s.GunLevel = 2;
  s.BombLevel = 1;
  s.BombProx = 1;
  s.Freq = 99;
  w.Ships = {s};
  w.Bullets = {{.ID = 8, .OwnerID = 3, .Pos = {5, 6}, .Vel = {7, 8}, .Level = 2, .Bounces = 1,
                .IsBomb = true, .IsMine = true, .IsShrapnel = true}};
  w.Events = {{.Type = sim::EventKill, .Pos = {1, 1}, .Killer = "You", .Victim = "Ace",
               .ExpGained = 3, .MoneyReward = 100, .BombDir = {0, -1}}};
  return w;
}

// Each server kind survives both the plain (pipe) and the compressed (TCP) envelope.
TEST(MessageRoundTrip, ServerKindsRoundTrip) {
  // The order matters below, where index 0 is taken as the join answer and index 1 as the
  // snapshot.
  std::vector<ServerMsg> msgs(6);
  msgs[0] = {.Kind = ServerJoinAck, .JoinAck = std::make_shared<JoinAck>(sampleAck())};
  msgs[1] = {.Kind = ServerSnapshot, .Snapshot = std::make_shared<snapshot::World>(sampleSnapshot())};
  msgs[2] = {.Kind = ServerState, .State = std::make_shared<loadout::State>(sampleAck().State)};
  msgs[3] = {.Kind = ServerResult, .Result = std::make_shared<CmdResult>(
                                   CmdResult{.Cmd = 3, .Msg = "not enough credits"})};
  msgs[4] = {.Kind = ServerChat, .Chat = std::make_shared<ChatLine>(ChatLine{.From = "Ace", .Text = "gg", .Team = true})};
  msgs[5] = {.Kind = ServerReject, .Reject = std::make_shared<RejectMsg>(RejectMsg{.Reason = "server full"})};
  for (bool wire : {false, true}) {
    for (const ServerMsg& m : msgs) {
      SCOPED_TRACE(testing::Message() << "kind " << int(m.Kind) << " wire " << wire);
      auto env = EncodeServerFor(m, wire);
      ASSERT_TRUE(env.ok()) << env.error().Text();
      // The second byte of the envelope tells whether the rest is compressed: 0 for plain, 1 for
      // compressed.
      EXPECT_EQ((*env)[1], wire ? 1 : 0);
      auto back = DecodeServer(*env);
      ASSERT_TRUE(back.ok()) << back.error().Text();
      EXPECT_EQ(back->Kind, m.Kind);
      // The double negation turns each pointer into 0 or 1, so the sum counts the members present.
      // A stray second member would give 2.
      int present = !!back->JoinAck + !!back->Snapshot + !!back->State + !!back->Result +
                    !!back->Chat + !!back->Reject;
      EXPECT_EQ(present, 1);
      // Equal records give equal streams, so re-encoding compares every field at once.
      Bytes again;
      ASSERT_TRUE(EncodeServerTo(*back, wire, again).ok());
      EXPECT_EQ(again, *env);
    }
  }
  // A field absent from the field table would be lost in both encodings and still give equal
  // bytes. Comparing decoded values with the samples catches that for the parts named here, the
  // join answer plain and the snapshot compressed.
  auto ack = DecodeServer(*EncodeServerFor(msgs[0], false));
  ASSERT_TRUE(ack.ok());
  EXPECT_EQ(ack->JoinAck->Rules, config::BuiltinGame());
  EXPECT_EQ(ack->JoinAck->State, sampleAck().State);
  EXPECT_EQ(ack->JoinAck->Map.TileGrid, sampleAck().Map.TileGrid);
  EXPECT_FALSE(ack->JoinAck->Map.Indexed());
  auto snap = DecodeServer(*EncodeServerFor(msgs[1], true));
  ASSERT_TRUE(snap.ok());
  EXPECT_EQ(snap->Snapshot->AckSeq, 4000000000u);
  EXPECT_EQ(snap->Snapshot->Mode.ShipLives, (std::map<uint64_t, int64_t>{{3, 2}, {9, 0}}));
  EXPECT_EQ(snap->Snapshot->Events, sampleSnapshot().Events);
  EXPECT_EQ(snap->Snapshot->Ships[0].Freq, 99);
}

}  // namespace
}  // namespace protocol
