// The command-line join over a link the test paces on its own clock: a join answer that comes at
// the pace of the slowest link a guest may join over is waited for however long it takes, its
// progress told as it comes; one slower than that, or one that stops, is given up within 30 s of
// its last progress, with words, and a huge one that trickles within 30 s of the join.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>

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
constexpr uint64_t kHuge = 64 << 20;  // an answer as long as the first frame may be
constexpr const char* kTimedOut = "timed out joining 10.0.0.9:7000";
constexpr const char* kTooSlow = "timed out joining 10.0.0.9:7000: the server sends too slowly (";
constexpr auto kStep = 100ms;

TEST(JoinWait, AnAnswerAtTheSlowestLinksPaceIsWaitedForAndSlowerOrStoppedOnesAreNot) {
  apptest::ConfigHome home;
  const uint64_t pace = kSlowestLink * kStep / 1s;  // bytes a step at the slowest link's rate
  const struct {
    const char* name;
    uint64_t perStep;  // bytes of the answer a step (after its header, which comes whole)
    int every;         // steps between them
    uint64_t length;   // what the answer's header announces
    uint64_t stopAt;   // bytes (the frame's header included) after which nothing more comes
    int firstAt;       // the step of the first byte: the host builds the answer meanwhile
    bool joins;
    const char* why;  // of a join given up (how it begins)
    std::chrono::seconds by;  // given up this soon after the join (0: after its last progress)
  } rows[] = {
      {"at the slowest link's pace", pace, 1, kAnswer, kWhole, 1, true, "", 0s},
      {"a tenth faster", pace + pace / 10, 1, kAnswer, kWhole, 1, true, "", 0s},
      {"built for 7 s, then at the slowest link's pace", pace, 1, kAnswer, kWhole, 70, true, "", 0s},
      {"a fifth slower", pace - pace / 5, 1, kAnswer, kWhole, 1, false, kTooSlow, 0s},
      {"stops halfway", pace, 1, kAnswer, kAnswer / 2, 1, false, kTimedOut, 0s},
      {"its header, then nothing", 0, 1, kAnswer, 4, 1, false, kTimedOut, 0s},
      {"nothing at all", 0, 1, kAnswer, 0, 1, false, kTimedOut, 0s},
      {"built for 9 s", pace, 1, kAnswer, kWhole, 90, false, kTimedOut, 0s},
      {"64 MiB announced, a byte every 4.5 s", 1, 45, kHuge, kHuge + 4, 1, false, kTooSlow, 30s},
      {"64 MiB announced, at 20 kB/s", 2000, 1, kHuge, kHuge + 4, 1, false, kTooSlow, 30s},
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
      if (steps < row.firstAt || (steps - row.firstAt) % row.every != 0) return;
      transport::Arrived& a = link.arrived;
      const uint64_t sent = std::min(std::max(a.Bytes + row.perStep, kFrameHeader), row.stopAt);
      if (sent == a.Bytes) return;
      lastProgress = t;
      if (a.Bytes == 0) a.FrameAt = t;  // the header's first byte
      a.Bytes = sent;
      a.At = t;  // just arrived, on the wait's clock (the connection's own)
      a.FrameLen = a.Bytes >= kFrameHeader ? row.length : 0;
      a.FrameHave = a.Bytes - std::min(a.Bytes, kFrameHeader);
      if (a.FrameHave < row.length) return;
      a.FrameLen = a.FrameHave = 0;  // whole: it waits in the inbox
      a.FrameAt = {};
      auto ack = protocol::EncodeServerFor(
          {.Kind = protocol::ServerJoinAck, .JoinAck = std::make_shared<protocol::JoinAck>(client::FakeServer::ack())},
          false);
      ASSERT_TRUE(ack.ok());
      ASSERT_TRUE(serverEnd->SendReliable(*ack).ok());
    };
    ::testing::internal::CaptureStderr();
    const base::Status joined = awaitRemoteJoin(c, "10.0.0.9:7000", joinWait(5s, kFirstByteWait, [&] { return t; }), pause);
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(joined.ok(), row.joins) << (joined.ok() ? std::string() : joined.error().Text());
    if (row.joins || joined.ok()) {
      EXPECT_GT(t - t0, 60s);  // longer than any fixed cap of a minute would have let it
      // How far it has come, as it came: a line every few seconds.
      EXPECT_NE(said.find(" of 20.0 MB."), std::string::npos) << said;
      EXPECT_GE(std::count(said.begin(), said.end(), '\n'), 50);
      continue;
    }
    std::printf("%s: given up %.1f s after the join: %s\n", row.name, std::chrono::duration<double>(t - t0).count(),
                joined.error().Text().c_str());
    EXPECT_EQ(joined.error().Text().rfind(row.why, 0), 0u) << joined.error().Text();
    EXPECT_EQ(joined.error().Text() == kTimedOut, row.why == kTimedOut) << joined.error().Text();
    if (row.by > 0s) {
      EXPECT_LE(t - t0, row.by);
      // What came is told meanwhile, a line every few seconds.
      EXPECT_NE(said.find("Receiving the map: 0.0 of 67.1 MB."), std::string::npos) << said;
      EXPECT_GE(std::count(said.begin(), said.end(), '\n'), 2) << said;
    } else {
      EXPECT_LE(t - lastProgress, 30s);
    }
  }
}

}  // namespace
}  // namespace app
