// A message that trickles is no progress: the client's silence and no-view rules run while a
// frame arrives slower than the slowest link, and say so; one at that link's pace is waited for.
// The server is a pipe whose arrivals the test states on the client's own (fake) clock.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

#include "client/testing_test.h"
#include "transport/rate_clock.h"
#include "transport/slowest_link.h"

namespace client {
namespace {

using namespace std::chrono_literals;
using steady = std::chrono::steady_clock;

// The client's end of a pipe, reporting what the test says has arrived, as a connection read by a
// thread of its own would: times on the client's clock, turned into the steady clock's as asked.
struct statedConn final : transport::Conn {
  std::unique_ptr<transport::Conn> inner;
  const Duration* now;
  uint64_t bytes = 0;
  Duration at{0};
  std::optional<Duration> frameAt;  // the frame now arriving began
  uint64_t frameLen = 0, frameHave = 0;

  statedConn(std::unique_ptr<transport::Conn> c, const Duration* n) : inner(std::move(c)), now(n) {}
  void Close() override { inner->Close(); }
  bool IsClosed() override { return inner->IsClosed(); }
  base::Status SendReliable(std::span<const uint8_t> m) override { return inner->SendReliable(m); }
  base::Status SendUnreliable(std::span<const uint8_t> m) override { return inner->SendUnreliable(m); }
  std::optional<std::vector<uint8_t>> TryRecv() override { return inner->TryRecv(); }
  transport::Arrived Arrival() override {
    const steady::time_point s = steady::now();
    auto onSteady = [&](Duration t) { return s - std::chrono::duration_cast<steady::duration>(*now - t); };
    return {.Bytes = bytes,
            .At = onSteady(at),
            .FrameLen = frameLen,
            .FrameHave = frameHave,
            .FrameAt = frameAt ? onSteady(*frameAt) : steady::time_point()};
  }
};

struct Trickle : FakeServer {
  statedConn* link = nullptr;
  void SetUp() override {
    auto [a, b] = transport::NewPipe();
    server = std::move(b);
    auto conn = std::make_shared<statedConn>(std::move(a), &now);
    link = conn.get();
    auto made = New(std::move(conn), "You");
    ASSERT_TRUE(made.ok());
    c = std::move(*made);
    c->SetClock([this] { return now; });
  }
  // A whole message has come.
  void whole(const protocol::ServerMsg& m) {
    auto b = protocol::EncodeServerFor(m, true);
    ASSERT_TRUE(b.ok());
    ASSERT_TRUE(server->SendReliable(*b).ok());
    link->bytes += 4 + b->size();
    link->at = now;
  }
  void snapshotAt(uint64_t tick) {
    snapshot::World w;
    w.Tick = tick;
    w.Ships = {ship(1, {50, 50})};
    whole({.Kind = protocol::ServerSnapshot, .Snapshot = std::make_shared<snapshot::World>(w)});
  }
  // n more bytes of the frame now arriving, its header first.
  void part(uint64_t len, uint64_t n) {
    if (!link->frameAt) {
      link->frameAt = now;
      link->frameLen = len;
      link->bytes += 4;
    }
    link->frameHave += n;
    link->bytes += n;
    link->at = now;
  }
};

// After the join and 2 s of snapshots, or 2 s after the join request, a frame announcing
// 8,000,000 bytes begins. Steps of 100 ms.
TEST_F(Trickle, AFrameSlowerThanTheSlowestLinkEndsTheGameAndOneAtItsPaceDoesNot) {
  const uint64_t len = 8'000'000;
  const uint64_t pace = transport::kSlowestLink / 10;  // bytes a step
  const struct {
    const char* name;
    const char* gaps;      // seconds between trickled bytes, over and over ("": at the pace)
    uint64_t perStep;      // bytes a step when not trickled
    Duration joinedBy;     // lost this soon after the frame began, joined, saying why (zero: kept for a minute)
  } rows[] = {
      {"a byte every 4-9 s", "496857", 0, 30s},
      // Its second byte is late: the no-view clock, already past its limit, says so then.
      {"a byte every 3 s", "3", 0, transport::kPaceGrace + kUnshownLimit},
      {"at a fifth of the slowest link", "", pace / 5, transport::kPaceGrace + kUnshownLimit},
      {"at the slowest link's pace", "", pace, Duration::zero()},
  };
  // Joined, both clocks run; before the join answer (the frame is the answer), the silence alone.
  for (const bool joined : {true, false})
  for (const auto& row : rows) {
    SCOPED_TRACE(std::string(row.name) + (joined ? ", joined" : ", the join's answer"));
    TearDown();
    SetUp();
    now = 0s;
    if (joined) {
      whole({.Kind = protocol::ServerJoinAck, .JoinAck = std::make_shared<protocol::JoinAck>(ack())});
      c->Poll();
      ASSERT_TRUE(c->Ready());
    }
    uint64_t tick = 0;
    for (; now < 2s; now += 100ms) {
      if (joined) snapshotAt(++tick);
      c->Poll();
    }
    ASSERT_EQ(c->Lost(), "");
    const Duration began = now;
    part(len, 0);
    Duration next = began;
    size_t gap = 0;
    std::optional<Duration> lostAt;
    while (now - began < 60s && !lostAt) {
      now += 100ms;
      if (row.gaps[0] != '\0' && now >= next) {
        next = now + std::chrono::seconds(row.gaps[gap++ % std::strlen(row.gaps)] - '0');
        part(len, now == began + 100ms ? 0 : 1);
      } else if (row.perStep > 0) {
        part(len, row.perStep);
      }
      c->Poll();
      if (!c->Lost().empty()) lostAt = now - began;
    }
    if (row.joinedBy == Duration::zero()) {
      EXPECT_FALSE(lostAt) << c->Lost();
      continue;
    }
    ASSERT_TRUE(lostAt) << "still playing a minute into the frame";
    std::printf("%s%s: lost %.1f s into the frame: %s\n", row.name, joined ? "" : " (the answer)", std::chrono::duration<double>(*lostAt).count(),
                c->Lost().c_str());
    // Before the join only the silence runs, from where the slowest link would have come to.
    EXPECT_LE(*lostAt, joined ? row.joinedBy : 30s);
    EXPECT_EQ(c->Lost().rfind("the server sends too slowly (", 0), 0u) << c->Lost();
    EXPECT_NE(c->Lost().find(" of a message's 8000000 bytes in "), std::string::npos) << c->Lost();
  }
}

}  // namespace
}  // namespace client
