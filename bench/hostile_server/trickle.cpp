#include "hostile_server/trickle.h"

#include <memory>

#include "common/remote_flood.h"
#include "protocol/messages_wire.h"

namespace hostile {
namespace {

constexpr uint64_t kTicksPerSecond = 60;
constexpr uint64_t kJoinAnnounced = uint64_t{64} << 20;  // the largest first frame a client reads
constexpr uint64_t kFrameAnnounced = 8'000'000;
// Seconds between the trickled frame's bytes, over and over.
constexpr int kGaps[] = {4, 9, 6, 8, 5, 7};

Bytes header(uint64_t n) { return {uint8_t(n >> 24), uint8_t(n >> 16), uint8_t(n >> 8), uint8_t(n)}; }

Bytes plainSnapshot(uint64_t tick) {
  snapshot::World w;
  w.Tick = tick;
  w.Ships = {remoteflood::ship(remoteflood::kOwnShip, 200, 200)};
  return Encoded({.Kind = protocol::ServerSnapshot, .Snapshot = std::make_shared<snapshot::World>(w)});
}

// A real join answer and 2 s of plain snapshots; then a frame announcing 8,000,000 bytes, of
// which a byte comes every 4 to 9 s.
std::unique_ptr<Case> frameCase() {
  auto c = std::make_unique<Case>();
  c->name = "trickle_frame";
  c->what = "2 s of snapshots, then a frame announcing 8,000,000 bytes and a byte of it every 4-9 s";
  c->ack = remoteflood::joinAck();
  constexpr uint64_t kStart = 2 * kTicksPerSecond;
  auto next = std::make_shared<uint64_t>(kStart);
  auto gap = std::make_shared<size_t>(0);
  c->tick = [next, gap](uint64_t t, Bytes& out) {
    if (t < kStart) {
      const Bytes f = plainSnapshot(t + 1);
      out.insert(out.end(), f.begin(), f.end());
      return;
    }
    if (t == kStart) {
      const Bytes h = header(kFrameAnnounced);
      out.insert(out.end(), h.begin(), h.end());
    }
    if (t < *next) return;
    if (t > kStart) out.push_back(0);
    *next = t + uint64_t(kGaps[(*gap)++ % std::size(kGaps)]) * kTicksPerSecond;
  };
  return c;
}

// A join answer announcing 64 MiB, its bytes a tick's share of bytesPerSecond or one a gap.
std::unique_ptr<Case> joinCase(const std::string& name, const std::string& what, uint64_t bytesPerSecond,
                               uint64_t gapTicks) {
  auto c = std::make_unique<Case>();
  c->name = name;
  c->what = what;
  c->ack = header(kJoinAnnounced);
  c->tick = [bytesPerSecond, gapTicks](uint64_t t, Bytes& out) {
    if (gapTicks > 0) {
      if (t > 0 && t % gapTicks == 0) out.push_back(0);
      return;
    }
    const uint64_t due = (t + 1) * bytesPerSecond / kTicksPerSecond - t * bytesPerSecond / kTicksPerSecond;
    out.insert(out.end(), due, 0);
  };
  return c;
}

}  // namespace

std::vector<std::string> TrickleCaseNames() { return {"trickle_frame", "trickle_join_4500ms", "trickle_join_20kbs"}; }

std::unique_ptr<Case> MakeTrickleCase(const std::string& name) {
  if (name == "trickle_frame") return frameCase();
  if (name == "trickle_join_4500ms") {
    return joinCase(name, "a join answer announcing 64 MiB, then a byte of it every 4.5 s", 0, 270);
  }
  if (name == "trickle_join_20kbs") {
    return joinCase(name, "a join answer announcing 64 MiB, then its bytes at 20 kB/s", 20'000, 0);
  }
  return nullptr;
}

}  // namespace hostile
