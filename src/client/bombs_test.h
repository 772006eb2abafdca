// Messages that a hostile server sends: small on the wire, each count past what the client takes.
// They are shaped like the real ones (the reader matches fields by name), with lists of records
// of no fields, one byte each in the stream and a whole element in memory.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "protocol/envelope.h"
#include "protocol/messages.h"
#include "recordstream/type.h"

namespace client {
namespace bombs {

// Far past what any list of records may hold: 2 M elements of 34 bytes or more pass 64 MiB.
inline constexpr size_t kBomb = 2'000'000;

struct NoFields {};
VEXAL_WIRE_RECORD(NoFields, "bombs.NoFields")

struct Events {
  std::vector<NoFields> Events;
};
VEXAL_WIRE_RECORD(Events, "bombs.World", {"Events", &Events::Events})
struct SnapshotMsg {
  uint8_t Kind = protocol::ServerSnapshot;
  std::shared_ptr<Events> Snapshot = std::make_shared<Events>();
};
VEXAL_WIRE_RECORD(SnapshotMsg, "bombs.SnapshotMsg", {"Kind", &SnapshotMsg::Kind},
                  {"Snapshot", &SnapshotMsg::Snapshot})

struct PilotState {
  std::vector<NoFields> PilotLog;
  std::vector<NoFields> Ships;
};
VEXAL_WIRE_RECORD(PilotState, "bombs.State", {"PilotLog", &PilotState::PilotLog},
                  {"Ships", &PilotState::Ships})
struct Ack {
  PilotState State;
};
VEXAL_WIRE_RECORD(Ack, "bombs.JoinAck", {"State", &Ack::State})
struct AckMsg {
  uint8_t Kind = protocol::ServerJoinAck;
  std::shared_ptr<Ack> JoinAck = std::make_shared<Ack>();
};
VEXAL_WIRE_RECORD(AckMsg, "bombs.AckMsg", {"Kind", &AckMsg::Kind}, {"JoinAck", &AckMsg::JoinAck})

template <class T>
std::vector<uint8_t> compressed(const T& m) {
  auto b = protocol::encode(m, true);
  EXPECT_TRUE(b.ok());
  return b.ok() ? *b : std::vector<uint8_t>{};
}

// A snapshot of n events.
inline std::vector<uint8_t> snapshot(size_t n = kBomb) {
  SnapshotMsg m;
  m.Snapshot->Events.resize(n);
  return compressed(m);
}

// A join acknowledgement whose pilot log, or pilot ships, number n.
inline std::vector<uint8_t> ack(bool log, size_t n = kBomb) {
  AckMsg m;
  (log ? m.JoinAck->State.PilotLog : m.JoinAck->State.Ships).resize(n);
  return compressed(m);
}

}  // namespace bombs
}  // namespace client
