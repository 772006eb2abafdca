// A server message small on the wire may not decode to more than the reader's bound: a compressed
// snapshot of empty events (one byte each in the stream, an event of 168 bytes in memory).
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "protocol/envelope.h"
#include "protocol/messages.h"
#include "protocol/messages_wire.h"
#include "recordstream/reader.h"

namespace protocol {
namespace {

// The shape of a snapshot message whose events are records with no fields: the reader matches
// fields by name, so each element reads into an empty sim::Event.
struct NoEvent {};
VEXAL_WIRE_RECORD(NoEvent, "heldtest.NoEvent")
struct EventsOnly {
  std::vector<NoEvent> Events;
};
VEXAL_WIRE_RECORD(EventsOnly, "heldtest.World", {"Events", &EventsOnly::Events})
struct SnapshotOnly {
  uint8_t Kind = ServerSnapshot;
  std::shared_ptr<EventsOnly> Snapshot = std::make_shared<EventsOnly>();
};
VEXAL_WIRE_RECORD(SnapshotOnly, "heldtest.ServerMsg", {"Kind", &SnapshotOnly::Kind},
                  {"Snapshot", &SnapshotOnly::Snapshot})

std::vector<uint8_t> emptyEvents(size_t n, bool compress) {
  SnapshotOnly m;
  m.Snapshot->Events.resize(n);
  auto b = encode(m, compress);
  EXPECT_TRUE(b.ok());
  return b.ok() ? *b : std::vector<uint8_t>{};
}

TEST(HeldBound, ACompressedSnapshotOfEmptyEventsPastTheBoundIsRefused) {
  // Each further event adds its size to what one event holds.
  ServerMsg one;
  const std::vector<uint8_t> plain = emptyEvents(1, false);
  auto h1 = recordstream::ReadHeld(std::span(plain).subspan(2), recordstream::TypeOf<ServerMsg>(), &one);
  ASSERT_TRUE(h1.ok()) << h1.error().Text();
  const uint64_t at = 1 + (recordstream::kMaxHeld - *h1) / sizeof(sim::Event);
  struct Case {
    const char* what;
    uint64_t events;
    std::string error;
  };
  const Case cases[] = {
      {"at the bound", at, "ok"},
      {"one past", at + 1,
       "recordstream: field snapshot.World.Events: decoded values would take more than 67108864 "
       "bytes of memory"},
  };
  for (const Case& c : cases) {
    const std::vector<uint8_t> wire = emptyEvents(c.events, true);
    ASSERT_EQ(wire[1], 1) << c.what;  // deflated
    auto m = DecodeServer(wire);
    EXPECT_EQ(m.ok() ? "ok" : m.error().Text(), c.error) << c.what;
    if (m.ok()) {
      ASSERT_TRUE(m->Snapshot) << c.what;
      EXPECT_EQ(m->Snapshot->Events.size(), c.events) << c.what;
    }
  }
}

}  // namespace
}  // namespace protocol
