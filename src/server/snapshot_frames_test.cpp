#include "server/snapshot_frames.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>

#include "protocol/envelope.h"
#include "protocol/snapshot_merge.h"
#include "server/testing.h"

namespace server {
namespace {

using namespace testing;

// A snapshot message of an arena flown for half a second: its ships, and projectiles by then.
protocol::ServerMsg flownSnapshot() {
  auto world = std::make_shared<snapshot::World>();
  if (auto a = build(baseConfig())) {
    for (int i = 0; i < 30; i++) a->Tick(1.0 / 60);
    a->Snapshot(*world);
  }
  protocol::ServerMsg m;
  m.Kind = protocol::ServerSnapshot;
  m.Snapshot = world;
  return m;
}

// Every session's bytes from the shared frames are the bytes of encoding its own message: plain
// exactly, and compressed ones inflate to them. Ticks and AckSeqs of every encoded length,
// including the 0 that leaves either field out.
TEST(SnapshotFrames, EachSessionGetsItsOwnEncoding) {
  protocol::ServerMsg m = flownSnapshot();
  const std::shared_ptr<snapshot::World> world = m.Snapshot;
  ASSERT_FALSE(world->Ships.empty());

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

// A session's snapshot that takes in the events of dropped ones by its layout decodes to what the
// merge that decodes it whole makes: with and without events of its own, with and without
// projectiles (the field before the events), and for a dropped run with no events at all.
TEST(SnapshotFrames, SplicedEventsAreThoseTheWholeMergeGives) {
  protocol::ServerMsg m = flownSnapshot();
  const std::shared_ptr<snapshot::World> world = m.Snapshot;
  ASSERT_FALSE(world->Ships.empty());
  world->Tick = 300;
  auto event = [](sim::EventType t, int n) {
    sim::Event e;
    e.Type = t;
    e.Pos = {double(n), 2.5};
    e.Killer = "k" + std::to_string(n);
    return e;
  };
  // The dues of a few dropped snapshots, as the frames make them.
  snapshotFrames older;
  std::vector<std::vector<uint8_t>> dropped, quiet;
  for (int i = 0; i < 3; i++) {
    world->Events = {event(sim::EventFire, i), event(sim::EventKill, 10 + i)};
    ASSERT_TRUE(older.build(m).ok());
    dropped.push_back(*older.due());
  }
  world->Events.clear();
  ASSERT_TRUE(older.build(m).ok());
  ASSERT_TRUE(older.due()->empty());
  protocol::ServerMsg empty;
  empty.Kind = protocol::ServerSnapshot;
  empty.Snapshot = std::make_shared<snapshot::World>();
  quiet.push_back(*protocol::EncodeServerFor(empty, false));
  const std::vector<snapshot::Bullet> bullets = world->Bullets;
  const struct {
    const char* name;
    std::vector<sim::Event> own;
    bool projectiles;
  } rows[] = {
      {"own events", {event(sim::EventFire, 7), event(sim::EventKill, 8)}, true},
      {"no own events", {}, true},
      {"no own events nor projectiles", {}, false},
      {"own events, no projectiles", {event(sim::EventKill, 9)}, false},
  };
  ASSERT_FALSE(bullets.empty()) << "the arena fires by now";
  for (const auto& row : rows) {
    world->Events = row.own;
    world->Bullets = row.projectiles ? bullets : std::vector<snapshot::Bullet>{};
    snapshotFrames frames;
    ASSERT_TRUE(frames.build(m).ok()) << row.name;
    ASSERT_NE(frames.layout(), nullptr) << row.name;
    for (const auto* run : {&dropped, &quiet}) {
      for (uint32_t ack : {0u, 5u, 300u}) {
        std::vector<uint8_t> spliced, whole;
        frames.wireFor(ack, spliced);
        whole = spliced;
        ASSERT_TRUE(SpliceSnapshotEvents(*run, *frames.layout(), spliced)) << row.name;
        ASSERT_TRUE(protocol::MergeSnapshotEvents(*run, whole)) << row.name;
        auto got = protocol::DecodeServer(spliced);
        ASSERT_TRUE(got.ok()) << row.name << ": " << got.error().Text();
        auto want = protocol::DecodeServer(whole);
        ASSERT_TRUE(want.ok()) << row.name;
        EXPECT_EQ(*protocol::EncodeServerFor(*got, false), *protocol::EncodeServerFor(*want, false))
            << row.name << " ack " << ack;
        EXPECT_EQ(got->Snapshot->AckSeq, ack);
      }
    }
  }
  // Bytes that are not laid out as the layout says are left alone.
  snapshotFrames frames;
  world->Events = {event(sim::EventKill, 1)};
  ASSERT_TRUE(frames.build(m).ok());
  std::vector<uint8_t> plain;
  frames.plainFor(0, plain);
  const std::vector<uint8_t> before = plain;
  EXPECT_FALSE(SpliceSnapshotEvents(dropped, *frames.layout(), plain));
  EXPECT_EQ(plain, before);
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
