#include "protocol/messages.h"

#include <gtest/gtest.h>

#include "protocol/envelope.h"
#include "protocol/messages_wire.h"
#include "recordstream/writer.h"

namespace protocol {
namespace {

using Bytes = std::vector<uint8_t>;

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

TEST(Messages, TheKindOfAServerMessageIsReadFromItsStart) {
  snapshot::World flood;  // a value far beyond what the peek inflates
  for (uint64_t i = 0; i < 20000; i++) flood.Bullets.push_back({.ID = i + 1, .Pos = {double(i), 1}});
  struct Case {
    const char* name;
    ServerMsg m;
  } cases[] = {
      {"join", {.Kind = ServerJoinAck, .JoinAck = std::make_shared<JoinAck>()}},
      {"snapshot", {.Kind = ServerSnapshot, .Snapshot = std::make_shared<snapshot::World>()}},
      {"large snapshot", {.Kind = ServerSnapshot, .Snapshot = std::make_shared<snapshot::World>(flood)}},
      {"state", {.Kind = ServerState, .State = std::make_shared<loadout::State>()}},
      {"chat", {.Kind = ServerChat, .Chat = std::make_shared<ChatLine>(ChatLine{"a", "b", false})}},
      {"reject", {.Kind = ServerReject, .Reject = std::make_shared<RejectMsg>(RejectMsg{"full"})}},
  };
  for (const Case& c : cases) {
    for (bool wire : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (wire ? " compressed" : " plain"));
      auto b = EncodeServerFor(c.m, wire);
      ASSERT_TRUE(b.ok());
      auto k = PeekServerKind(*b);
      ASSERT_TRUE(k.ok()) << k.error().Text();
      EXPECT_EQ(*k, c.m.Kind);
    }
  }
  // Only the start is read: a large value cut off in the middle still tells.
  auto cut = EncodeServerFor(cases[2].m, false);
  ASSERT_TRUE(cut.ok());
  cut->resize(cut->size() / 2);
  EXPECT_EQ(PeekServerKind(*cut).ok() ? *PeekServerKind(*cut) : 0, ServerSnapshot);
  EXPECT_FALSE(DecodeServer(*cut).ok());
  // What it cannot tell is an error: no kind (zero is left out), a foreign first field, garbage.
  auto noKind = EncodeServerFor({.Chat = std::make_shared<ChatLine>()}, true);
  ASSERT_TRUE(noKind.ok());
  EXPECT_FALSE(PeekServerKind(*noKind).ok());
  JoinAck other;
  other.ShipID = 3;
  auto foreign = encode(other, false);
  ASSERT_TRUE(foreign.ok());
  EXPECT_FALSE(PeekServerKind(*foreign).ok());
  for (const std::vector<uint8_t>& bad : std::vector<std::vector<uint8_t>>{
           {}, {2}, {3, 0, 1}, {2, 2, 1}, {2, 1, 0xFF, 0xFF}, {2, 0, 0x7F, 0x7F}}) {
    EXPECT_FALSE(PeekServerKind(bad).ok()) << bad.size();
  }
}

// The largest messages a client sends decode with a wide margin to spare; a message whose stream
// is longer than the client bound is refused, plain or compressed, whatever it holds.
TEST(Messages, ClientMessagesPastTheirBoundAreRefused) {
  ClientMsg join{.Kind = ClientJoin,
                 .Join = std::make_shared<JoinReq>(JoinReq{std::string(64, 'n'), std::string(256, 't')})};
  std::string chat;
  for (int i = 0; i < 120; i++) chat += "\xf0\x9f\x98\x80";  // 120 characters of four bytes
  ClientMsg cmd{.Kind = ClientCmd,
                .Cmd = std::make_shared<Command>(Command{.Kind = 18, .Hull = "leviathan", .Cat = "bombs",
                                                         .Persona = "sniper", .Mode = "koth", .Text = chat})};
  for (const ClientMsg& m : {join, cmd}) {
    Bytes plain;
    ASSERT_TRUE(encodeTo(recordstream::TypeOf<ClientMsg>(), &m, false, plain).ok());
    EXPECT_LT(plain.size() * 8, kMaxClientMessage);
    EXPECT_TRUE(DecodeClient(*EncodeClient(m)).ok());
  }
  const std::string want = "protocol: decoded message exceeds 16384 bytes";
  for (const bool compress : {false, true}) {
    ClientMsg big = cmd;
    big.Cmd = std::make_shared<Command>(Command{.Kind = 18, .Text = std::string(kMaxClientMessage, 'x')});
    Bytes b;
    ASSERT_TRUE(encodeTo(recordstream::TypeOf<ClientMsg>(), &big, compress, b).ok());
    if (compress) {
      EXPECT_LT(b.size(), 1024u);  // small on the wire, large once inflated
    }
    auto back = DecodeClient(b);
    ASSERT_FALSE(back.ok());
    EXPECT_EQ(back.error().Text(), want);
    // What a server sends has bounds of its own: a chat line of 4 KiB is many times a real one.
    ServerMsg chatLine{.Kind = ServerChat, .Chat = std::make_shared<ChatLine>(ChatLine{"a", std::string(kServerLimits.text, 'x')})};
    auto sent = EncodeServerFor(chatLine, compress);
    ASSERT_TRUE(sent.ok());
    EXPECT_TRUE(DecodeServer(*sent).ok());
  }
}

TEST(Messages, GarbageIsAnError) {
  EXPECT_FALSE(DecodeClient(std::vector<uint8_t>{2}).ok());
  EXPECT_FALSE(DecodeClient(std::vector<uint8_t>{2, 0, 0x7f, 0x7f}).ok());
}

}  // namespace
}  // namespace protocol
