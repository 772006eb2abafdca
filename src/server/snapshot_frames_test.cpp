#include "server/snapshot_frames.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>

#include "protocol/envelope.h"
#include "server/testing.h"

namespace server {
namespace {

using namespace testing;

// Every session's bytes from the shared frames are the bytes of encoding its own message: plain
// exactly, and compressed ones inflate to them. Ticks and AckSeqs of every encoded length,
// including the 0 that leaves either field out.
TEST(SnapshotFrames, EachSessionGetsItsOwnEncoding) {
  auto a = build(baseConfig());
  ASSERT_NE(a, nullptr);
  for (int i = 0; i < 30; i++) a->Tick(1.0 / 60);
  auto world = std::make_shared<snapshot::World>();
  a->Snapshot(*world);
  ASSERT_FALSE(world->Ships.empty());
  protocol::ServerMsg m;
  m.Kind = protocol::ServerSnapshot;
  m.Snapshot = world;

  const uint64_t ticks[] = {0, 1, 127, 128, uint64_t{1} << 40};
  const uint32_t acks[] = {0, 1, 127, 128, 255, 256, 65'535, 4'294'967'295u};
  snapshotFrames frames;
  std::vector<uint8_t> got;
  for (uint64_t tick : ticks) {
    world->Tick = tick;
    world->AckSeq = 0;
    ASSERT_TRUE(frames.build(m).ok()) << tick;
    for (uint32_t ack : acks) {
      world->AckSeq = ack;
      const std::vector<uint8_t> want = *protocol::EncodeServerFor(m, false);
      world->AckSeq = 0;
      frames.plainFor(ack, got);
      EXPECT_EQ(got, want) << "tick " << tick << " ack " << ack;

      frames.wireFor(ack, got);
      ASSERT_GE(got.size(), 2u);
      EXPECT_EQ(got[1], 1) << "compressed";
      // The price of sharing: the definitions and the rest of the record are compressed apart,
      // with a stored block between them.
      world->AckSeq = ack;
      const size_t whole = protocol::EncodeServerFor(m, true)->size();
      world->AckSeq = 0;
      EXPECT_LE(got.size(), whole + 64) << "tick " << tick << " ack " << ack;
      auto back = protocol::DecodeServer(got);
      ASSERT_TRUE(back.ok()) << "tick " << tick << " ack " << ack << ": " << back.error().Text();
      ASSERT_NE(back->Snapshot, nullptr);
      EXPECT_EQ(back->Snapshot->AckSeq, ack);
      EXPECT_EQ(*protocol::EncodeServerFor(*back, false), want) << "tick " << tick << " ack " << ack;
    }
  }
}

// Another message with the same definitions goes compressed from the ones the frames hold; it
// decodes to itself. A short one stays plain, and none is made before the frames have been built.
TEST(SnapshotFrames, OtherMessagesShareTheCompressedDefinitions) {
  protocol::ServerMsg snap;
  snap.Kind = protocol::ServerSnapshot;
  snap.Snapshot = std::make_shared<snapshot::World>();
  protocol::ServerMsg chat;
  chat.Kind = protocol::ServerChat;
  chat.Chat = std::make_shared<protocol::ChatLine>(protocol::ChatLine{"Pilot", std::string(120, 'x'), true});
  const std::vector<uint8_t> plain = *protocol::EncodeServerFor(chat, false);
  ASSERT_GT(plain.size(), protocol::kCompressAbove + 2);
  snapshotFrames frames;
  std::vector<uint8_t> got;
  EXPECT_FALSE(frames.wireOf(plain, got));
  ASSERT_TRUE(frames.build(snap).ok());
  ASSERT_TRUE(frames.wireOf(plain, got));
  EXPECT_EQ(got[1], 1) << "compressed";
  EXPECT_LT(got.size(), plain.size() * 2 / 3);
  auto back = protocol::DecodeServer(got);
  ASSERT_TRUE(back.ok()) << back.error().Text();
  EXPECT_EQ(*protocol::EncodeServerFor(*back, false), plain);
  const std::vector<uint8_t> tiny = {protocol::kVersion, 0, 1, 2};
  ASSERT_TRUE(frames.wireOf(tiny, got));
  EXPECT_EQ(got, tiny);
}

TEST(SnapshotFrames, RefusesWhatItCannotSplice) {
  snapshotFrames frames;
  protocol::ServerMsg none;
  none.Kind = protocol::ServerSnapshot;
  EXPECT_FALSE(frames.build(none).ok());
  protocol::ServerMsg acked = none;
  acked.Snapshot = std::make_shared<snapshot::World>();
  acked.Snapshot->AckSeq = 3;
  EXPECT_FALSE(frames.build(acked).ok());
}

}  // namespace
}  // namespace server
