// Join answers put together from one encoding of the map: byte for byte the whole message, the
// map encoded once however many join, and again when it changes.
#include "server/join_answers.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "protocol/envelope.h"
#include "protocol/messages.h"
#include "server/testing.h"

namespace server {
namespace {

using namespace server::testing;

// A map with every list the answer carries, and a grid of cols x rows tiles of many codes.
snapshot::MapInfo someMap(int64_t cols, int64_t rows) {
  snapshot::MapInfo m;
  m.Width = static_cast<double>(cols) * 16;
  m.Height = static_cast<double>(rows) * 16;
  m.Wall = 16;
  m.Bounce = 0.5;
  m.Obstacles = {{32, 32, 64, 16}, {320, 96, 16, 160}};
  m.Asteroids = {{320, 96, 16, 160}};
  m.SafeZone = {400, 400, 200, 200};
  m.SafeZones = {{400, 400, 200, 200}};
  m.HillZones = {{800, 800, 100, 100}};
  m.Wormholes = {sim::Wormhole{{500, 500}, 30, {900, 900}}};
  m.Tileset = {0x89, 'P', 'N', 'G', 1, 2, 3};
  m.GridCols = cols;
  m.GridRows = rows;
  m.GridTile = 16;
  m.TileGrid.resize(static_cast<size_t>(cols * rows));
  for (size_t i = 0; i < m.TileGrid.size(); i++) m.TileGrid[i] = static_cast<uint16_t>((i * 7919) % 300);
  return m;
}

std::vector<uint8_t> plain(const protocol::JoinAck& ack) {
  protocol::ServerMsg m;
  m.Kind = protocol::ServerJoinAck;
  m.JoinAck = std::make_shared<protocol::JoinAck>(ack);
  std::vector<uint8_t> out;
  EXPECT_TRUE(protocol::EncodeServerTo(m, false, out).ok());
  return out;
}

TEST(JoinAnswers, AnAnswerIsTheWholeMessageByteForByte) {
  protocol::JoinAck pilot;
  pilot.Rules.Economy.ModePrize = 500;
  pilot.Loadouts = {{"Warbird", {}, "warbird", 1}};
  pilot.State.Money = 1234;
  struct Case {
    const char* name;
    uint64_t ship;
    std::string token;
    bool admin, hosted;
    snapshot::MapInfo map;
  };
  const Case cases[] = {
      {"every field before the map", 7, std::string(300, 't'), true, true, someMap(40, 30)},
      {"none of them", 0, "", false, false, someMap(40, 30)},
      {"only the flags", 0, "", true, true, someMap(1, 1)},
      {"an empty map", 3, "tok", false, true, snapshot::MapInfo{}},
      {"a grid of three-byte tiles", 300, "tok", true, false, someMap(700, 300)},
  };
  for (const Case& c : cases) {
    auto part = encodeMapPart(c.map);
    ASSERT_TRUE(part.ok()) << c.name << ": " << part.error().Text();
    protocol::JoinAck own = pilot;
    own.ShipID = c.ship;
    own.Token = c.token;
    own.Admin = c.admin;
    own.Hosted = c.hosted;
    protocol::JoinAck whole = own;
    whole.Map = c.map;
    auto answer = assembleAnswer(plain(own), **part);
    ASSERT_TRUE(answer.ok()) << c.name << ": " << answer.error().Text();
    EXPECT_EQ(*answer, plain(whole)) << c.name;
    auto back = protocol::DecodeServer(*answer);
    ASSERT_TRUE(back.ok() && back->JoinAck) << c.name;
    EXPECT_EQ(back->JoinAck->Map.TileGrid, c.map.TileGrid) << c.name;
    EXPECT_EQ(back->JoinAck->State.Money, 1234) << c.name;
  }
  // What is not a join answer laid out as one is refused, not patched.
  auto part = encodeMapPart(someMap(4, 4));
  ASSERT_TRUE(part.ok());
  protocol::ServerMsg chat;
  chat.Kind = protocol::ServerChat;
  chat.Chat = std::make_shared<protocol::ChatLine>(protocol::ChatLine{"a", "b", false});
  std::vector<uint8_t> other;
  ASSERT_TRUE(protocol::EncodeServerTo(chat, false, other).ok());
  EXPECT_FALSE(assembleAnswer(other, **part).ok());
  EXPECT_FALSE(assembleAnswer(std::vector<uint8_t>{2, 0}, **part).ok());
}

// The answer of t's ticket, waited for at most a few seconds.
base::Result<std::vector<uint8_t>> madeSoon(joinAnswers& a, joinTicket& t) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < until) {
    if (auto made = a.take(t)) return std::move(*made);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return base::Error("no answer in 10 s");
}

TEST(JoinAnswers, AMapIsEncodedOncePerMapOnItsThreadAndAgainWhenItChanges) {
  joinAnswers answers(0);  // every map large: all of it on the answers' thread
  protocol::JoinAck own;
  own.ShipID = 5;
  const snapshot::MapInfo first = someMap(50, 40), second = someMap(60, 20);
  answers.setMap(first);
  for (int i = 0; i < 4; i++) {
    auto t = answers.request(plain(own));
    auto made = madeSoon(answers, *t);
    ASSERT_TRUE(made.ok()) << made.error().Text();
    protocol::JoinAck whole = own;
    whole.Map = first;
    EXPECT_EQ(*made, plain(whole)) << i;
  }
  EXPECT_EQ(answers.mapsEncoded(), 1u);
  // A new map is encoded once more, and the answers after it carry it.
  answers.setMap(second);
  protocol::JoinAck whole = own;
  whole.Map = second;
  for (int i = 0; i < 2; i++) {
    auto t = answers.request(plain(own));
    auto made = madeSoon(answers, *t);
    ASSERT_TRUE(made.ok()) << made.error().Text();
    EXPECT_EQ(*made, plain(whole)) << i;
  }
  EXPECT_EQ(answers.mapsEncoded(), 2u);
}

// A map too large to encode in a tick: every joiner, the host's own client and a crowd over TCP,
// is answered from its one encoding, the TCP ones when their answers are made, with nothing sent
// to them before; the host's own client is sent a snapshot in every tick meanwhile.
TEST(JoinAnswers, ACrowdOnALargeMapIsAnsweredFromOneEncoding) {
  Config cfg = baseConfig();
  auto m = std::make_shared<maps::Map>(*cfg.PrebuiltMap);
  m->Cols = 400;
  m->Rows = 300;
  m->RenderGrid.resize(static_cast<size_t>(m->Cols) * static_cast<size_t>(m->Rows));
  for (size_t i = 0; i < m->RenderGrid.size(); i++) m->RenderGrid[i] = static_cast<uint16_t>((i * 31) % 200);
  static_assert(400 * 300 * 3 > kAnswerInlineBytes);
  cfg.PrebuiltMap = m;
  auto a = build(cfg);
  ASSERT_TRUE(a);
  pipeClient host(*a);
  host.send(joinMsg("host"));
  a->Tick(0);
  auto first = host.recv();
  ASSERT_FALSE(first.empty());
  ASSERT_EQ(first[0].Kind, protocol::ServerJoinAck);
  EXPECT_EQ(first[0].JoinAck->Map.TileGrid, m->RenderGrid);

  auto ws = attachJoiners(*a, 5, "guest");
  std::vector<bool> answered(ws.size(), false);
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  size_t done = 0;
  while (done < ws.size() && std::chrono::steady_clock::now() < until) {
    a->Tick(0);
    auto msgs = host.recv();
    ASSERT_FALSE(msgs.empty());
    EXPECT_EQ(msgs.back().Kind, protocol::ServerSnapshot);
    for (size_t i = 0; i < ws.size(); i++) {
      if (answered[i] || ws[i]->out.empty()) continue;
      // The answer as sent is what encoding the message it decodes to gives.
      auto got = protocol::DecodeServer(ws[i]->out.front());
      ASSERT_TRUE(got.ok()) << got.error().Text();
      ASSERT_EQ(got->Kind, protocol::ServerJoinAck) << i;
      EXPECT_EQ(got->JoinAck->Map.TileGrid, m->RenderGrid) << i;
      auto again = protocol::EncodeServerFor(*got, true);
      ASSERT_TRUE(again.ok());
      EXPECT_EQ(*again, ws[i]->out.front()) << i;
      answered[i] = true;
      done++;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_EQ(done, ws.size());
  EXPECT_EQ(a->answers.mapsEncoded(), 1u);
}

}  // namespace
}  // namespace server
