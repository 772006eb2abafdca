#include "protocol/messages.h"

#include <gtest/gtest.h>

#include "protocol/messages_wire.h"
#include "recordstream/writer.h"

namespace protocol {
namespace {

TEST(Messages, ClientMessagesTravelCompressedWithOneMember) {
  ClientMsg m;
  m.Kind = ClientInput;
  m.Input = std::make_shared<InputMsg>(InputMsg{5, {.Thrust = true}});
  auto b = EncodeClient(m);
  ASSERT_TRUE(b.ok());
  EXPECT_EQ((*b)[0], 2);
  EXPECT_EQ((*b)[1], 1);  // the definitions alone pass 256 bytes
  auto back = DecodeClient(*b);
  ASSERT_TRUE(back.ok()) << back.error().Text();
  EXPECT_EQ(back->Kind, ClientInput);
  ASSERT_TRUE(back->Input);
  EXPECT_EQ(back->Input->Seq, 5u);
  EXPECT_TRUE(back->Input->In.Thrust);
  EXPECT_FALSE(back->Join);
  EXPECT_FALSE(back->Cmd);
}

TEST(Messages, ClientStreamValueMatchesTheInputExample) {
  ClientMsg m;
  m.Kind = ClientInput;
  m.Input = std::make_shared<InputMsg>(InputMsg{5, {.Thrust = true}});
  auto stream = recordstream::Encode(m);
  ASSERT_TRUE(stream.ok());
  // The value message closes the stream: count 13, type 64, Kind 2, Input {Seq 5, In {Thrust}}.
  const std::vector<uint8_t> value = {0x0D, 0xFF, 0x80, 0x01, 0x02, 0x02, 0x01, 0x05,
                                      0x01, 0x01, 0x01, 0x00, 0x00, 0x00};
  ASSERT_GE(stream->size(), value.size());
  EXPECT_EQ(std::vector<uint8_t>(stream->end() - value.size(), stream->end()), value);
}

TEST(Messages, ServerMessagesPlainOnThePipeAndAbsentMembersDecode) {
  ServerMsg m;
  m.Kind = ServerJoinAck;  // its member left out on purpose
  auto plain = EncodeServerFor(m, false);
  auto wire = EncodeServerFor(m, true);
  ASSERT_TRUE(plain.ok() && wire.ok());
  EXPECT_EQ((*plain)[1], 0);
  EXPECT_EQ((*wire)[1], 1);
  auto back = DecodeServer(*wire);
  ASSERT_TRUE(back.ok()) << back.error().Text();
  EXPECT_EQ(back->Kind, ServerJoinAck);
  EXPECT_FALSE(back->JoinAck);

  ServerMsg ack;
  ack.Kind = ServerJoinAck;
  ack.JoinAck = std::make_shared<JoinAck>();
  ack.JoinAck->ShipID = 3;
  ack.JoinAck->Rules = config::BuiltinGame();
  ack.JoinAck->Loadouts.push_back({"Warbird", {}, "warbird", 1});
  loadout::ShipState ship;
  ship.ID = 3;
  ship.Items = {{"Gun", 2}, {"Bomb", 0}};
  ack.JoinAck->State.Ships.push_back(ship);
  loadout::LogEntry entry;
  entry.Victim = "Vega";
  entry.Money = 120;
  ack.JoinAck->State.PilotLog.push_back(entry);
  auto b = EncodeServerFor(ack, false);
  ASSERT_TRUE(b.ok());
  auto got = DecodeServer(*b);
  ASSERT_TRUE(got.ok()) << got.error().Text();
  ASSERT_TRUE(got->JoinAck);
  EXPECT_EQ(got->JoinAck->ShipID, 3u);
  EXPECT_EQ(got->JoinAck->Rules, ack.JoinAck->Rules);
  EXPECT_EQ(got->JoinAck->Loadouts, ack.JoinAck->Loadouts);
  EXPECT_EQ(got->JoinAck->State, ack.JoinAck->State);
}

TEST(Messages, GarbageIsAnError) {
  EXPECT_FALSE(DecodeClient(std::vector<uint8_t>{2}).ok());
  EXPECT_FALSE(DecodeClient(std::vector<uint8_t>{2, 0, 0x7f, 0x7f}).ok());
}

}  // namespace
}  // namespace protocol
