// The command-line join over a link the test paces on its own clock: a join answer that comes at
// the pace of the slowest link a guest may join over is waited for however long it takes; one
// slower than that, or one that stops, is given up within 30 s of its last progress, with words.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include "app/join_wait.h"
#include "app/shell.h"
#include "app/testing_util.h"
#include "client/testing_test.h"
#include "protocol/messages_wire.h"
#include "transport/pipe.h"

namespace app {
namespace {

using namespace std::chrono_literals;
using clock = joinWait::clock;

// A server over the network behind a pipe: the bytes it has sent so far are the test's to say.
struct pacedConn final : transport::Conn {
  std::unique_ptr<transport::Conn> inner;
  transport::Arrived arrived;
  explicit pacedConn(std::unique_ptr<transport::Conn> c) : inner(std::move(c)) {}
  void Close() override { inner->Close(); }
  bool IsClosed() override { return inner->IsClosed(); }
  base::Status SendReliable(std::span<const uint8_t> m) override { return inner->SendReliable(m); }
  base::Status SendUnreliable(std::span<const uint8_t> m) override { return inner->SendUnreliable(m); }
  std::optional<std::vector<uint8_t>> TryRecv() override { return inner->TryRecv(); }
  transport::Arrived Arrival() override { return arrived; }
};

// The largest map's answer, some 20 MB on the wire: 200 s over the slowest link.
constexpr uint64_t kAnswer = 20'000'000;
constexpr uint64_t kWhole = kAnswer + kFrameHeader;
constexpr const char* kTimedOut = "timed out joining 10.0.0.9:7000";
constexpr auto kStep = 100ms;

TEST(JoinWait, AnAnswerAtTheSlowestLinksPaceIsWaitedForAndSlowerOrStoppedOnesAreNot) {
  apptest::ConfigHome home;
  const uint64_t pace = kSlowestLink * kStep / 1s;  // bytes a step at the slowest link's rate
  const struct {
    const char* name;
    uint64_t perStep;  // bytes of the answer a step
    uint64_t stopAt;   // bytes (the frame's header included) after which nothing more comes
    int firstAt;       // the step of the first byte: the host builds the answer meanwhile
    bool joins;
    const char* why;  // of a join given up
  } rows[] = {
      {"at the slowest link's pace", pace, kWhole, 1, true, ""},
      {"a tenth faster", pace + pace / 10, kWhole, 1, true, ""},
      {"built for 7 s, then at the slowest link's pace", pace, kWhole, 70, true, ""},
      {"a fifth slower", pace - pace / 5, kWhole, 1, false, kTimedOut},
      {"stops halfway", pace, kAnswer / 2, 1, false, kTimedOut},
      {"its header, then nothing", 4, 4, 1, false, kTimedOut},
      {"nothing at all", 0, 0, 1, false, kTimedOut},
      {"built for 9 s", pace, kWhole, 90, false, kTimedOut},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    auto [clientEnd, serverEnd] = transport::NewPipe();
    auto conn = std::make_shared<pacedConn>(std::move(clientEnd));
    pacedConn& link = *conn;
    auto made = client::NewWithToken(std::move(conn), "You", "");
    ASSERT_TRUE(made.ok());
    client::Client& c = **made;
    const clock::time_point t0 = clock::now();
    clock::time_point t = t0;
    c.SetClock([&] { return std::chrono::duration_cast<client::Duration>(t - t0); });
    clock::time_point lastProgress = t0;
    int steps = 0;
    auto pause = [&] {
      t += kStep;
      // Bounded: a wait that never ends loses its server after half an hour of the test's clock.
      if (++steps > 18000) serverEnd->Close();
      if (steps < row.firstAt) return;
      transport::Arrived& a = link.arrived;
      const uint64_t sent = std::min(a.Bytes + row.perStep, row.stopAt);
      if (sent == a.Bytes) return;
      lastProgress = t;
      a.Bytes = sent;
      a.At = clock::now();  // just arrived, on the connection's own clock
      a.FrameLen = a.Bytes >= kFrameHeader ? kAnswer : 0;
      a.FrameHave = a.Bytes - std::min(a.Bytes, kFrameHeader);
      if (a.FrameHave < kAnswer) return;
      a.FrameLen = a.FrameHave = 0;  // whole: it waits in the inbox
      auto ack = protocol::EncodeServerFor(
          {.Kind = protocol::ServerJoinAck, .JoinAck = std::make_shared<protocol::JoinAck>(client::FakeServer::ack())},
          false);
      ASSERT_TRUE(ack.ok());
      ASSERT_TRUE(serverEnd->SendReliable(*ack).ok());
    };
    const base::Status joined = awaitRemoteJoin(c, "10.0.0.9:7000", joinWait(5s, kFirstByteWait, [&] { return t; }), pause);
    EXPECT_EQ(joined.ok(), row.joins) << (joined.ok() ? std::string() : joined.error().Text());
    if (row.joins || joined.ok()) {
      EXPECT_GT(t - t0, 60s);  // longer than any fixed cap of a minute would have let it
      continue;
    }
    EXPECT_EQ(joined.error().Text(), row.why);
    EXPECT_LE(t - lastProgress, 30s);
  }
}

}  // namespace
}  // namespace app
