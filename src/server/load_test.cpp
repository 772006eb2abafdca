// A LAN host under load on loopback: 8 bots and 32 TCP clients that each send 120 inputs a second.
// What must hold however busy the machine is: every session joins, none is dropped, and every
// client keeps getting snapshots, each newer than the one before. The rate a host keeps (60 a
// second) is measured by bench/arena_tick. Sanitizer builds run the same with 8 clients, and how
// long it counts follows how fast the clients' driver actually loops: a slow build (a sanitizer,
// a debug build, a loaded machine) may loop a few times a second where a fast one loops 120.
// There the clients' own reading, in this one process, can fall behind the host for good, and a
// host lets such a client go, saying why: a sanitizer build counts those apart.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

#include "server/testing.h"
#include "transport/tcp.h"

namespace server {
namespace {

using namespace testing;
using clk = std::chrono::steady_clock;

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

// Driver loops that the counting must span, however long they take: each sends every joined
// client an input and decodes what it has received, so a few are enough for inputs to come back
// acknowledged.
constexpr int kCountedLoops = 20;
// A build this slow is broken, not slow.
constexpr std::chrono::seconds kCountingLimit{120};

TEST(LoadTest, ThirtyTwoTCPClientsStayJoinedAndGetSnapshotsInOrder) {
  const double seconds = kSanitized ? 3 : 5;
  Config cfg = baseConfig();
  cfg.PrebuiltMap = nullptr;  // the built-in default map
  cfg.SnapshotHz = 60;
  cfg.IdleTimeout = 45;
  auto a = build(cfg);
  ASSERT_TRUE(a);
  // Five more bots beside the named three, copies of them on freqs of their own.
  for (int i = 0; i < 5; i++) {
    sim::Ship b = *a->world.Ships[1 + i % 3];
    b.ID = 0;
    b.Pilot = "Extra" + std::to_string(i);
    b.Freq = 10 + i;
    b.Pos = a->world.SpawnPoint(b.Stats.Radius);
    sim::Ship& s = a->world.AddShip(std::move(b));
    a->lm.captureBase(s);
    a->lm.Recompute(s);
  }
  ASSERT_EQ(a->lm.BotCount(), 8);
  pipeClient host(*a);
  host.send(joinMsg("host"));
  a->Tick(0);

  tcpHost tcp(*a);
  ASSERT_TRUE(tcp.ln);

  constexpr int kClients = kSanitized ? 8 : 32;
  std::vector<std::unique_ptr<transport::Conn>> clients;
  for (int i = 0; i < kClients; i++) {
    auto c = transport::Dial(tcp.addr());
    ASSERT_TRUE(c.ok()) << c.error().Text();
    ASSERT_TRUE((*c)->SendReliable(joinMsg("c" + std::to_string(i))).ok());
    // As the game's client does: once newer snapshots wait unread, the oldest go. A driver that
    // decodes for every client falls behind on a slow build, and would otherwise work through a
    // long backlog of one client while the others wait.
    (*c)->SetDroppable([](std::span<const uint8_t> msg) {
      auto k = protocol::PeekServerKind(msg);
      return k.ok() && *k == protocol::ServerSnapshot;
    }, nullptr);  // the events of those dropped count for nothing here
    clients.push_back(std::move(*c));
  }

  // The clients' side runs on a thread of its own: inputs at 120 a second, every message read is
  // decoded.
  std::atomic<bool> stop{false};
  std::atomic<bool> counting{false};
  std::vector<int> snapshots(kClients, 0);
  std::vector<uint32_t> acked(kClients, 0);
  std::vector<uint64_t> lastTick(kClients, 0);
  std::atomic<int> outOfOrder{0};
  std::atomic<int> joined{0};
  std::atomic<int> badMessages{0};
  std::atomic<int> loops{0};  // the driver's passes over every client
  std::vector<bool> tooSlow(kClients, false);  // let go as too slow, and told so
  std::thread driver([&] {
    std::vector<bool> isJoined(kClients, false);
    uint32_t seq = 0;
    auto next = clk::now();
    while (!stop) {
      seq++;
      protocol::ClientMsg m;
      m.Kind = protocol::ClientInput;
      m.Input = std::make_shared<protocol::InputMsg>(
          protocol::InputMsg{seq, {.Thrust = seq % 200 < 100, .Left = seq % 90 < 20}});
      auto bytes = protocol::EncodeClient(m);
      for (int i = 0; i < kClients; i++) {
        if (isJoined[i]) (void)clients[i]->SendUnreliable(*bytes);
        while (auto raw = clients[i]->TryRecv()) {
          auto msg = protocol::DecodeServer(*raw);
          if (!msg.ok()) {
            badMessages++;
            continue;
          }
          if (msg->Kind == protocol::ServerReject && msg->Reject && msg->Reject->Reason == kTooSlowText) {
            tooSlow[i] = true;
          }
          if (msg->Kind == protocol::ServerJoinAck && !isJoined[i]) {
            isJoined[i] = true;
            joined++;
          }
          if (msg->Kind == protocol::ServerSnapshot) {
            if (counting) snapshots[i]++;
            if (msg->Snapshot->Tick <= lastTick[i]) outOfOrder++;
            lastTick[i] = msg->Snapshot->Tick;
            acked[i] = msg->Snapshot->AckSeq;
          }
        }
      }
      loops++;
      next += std::chrono::microseconds(8333);
      std::this_thread::sleep_until(next);
    }
  });

  // The host ticks at 120 a second with the measured step, as the play screen's pump does.
  // Ticks for at least secs and at least the given driver loops, or until the limit.
  auto tickFor = [&](double secs, int driverLoops = 0) {
    auto start = clk::now();
    auto last = start;
    auto next = start;
    const int from = loops;
    while (clk::now() - start < std::chrono::duration<double>(secs) ||
           (loops - from < driverLoops && clk::now() - start < kCountingLimit)) {
      next += std::chrono::microseconds(8333);
      std::this_thread::sleep_until(next);
      auto now = clk::now();
      a->Tick(std::chrono::duration<double>(now - last).count());
      last = now;
      host.recv();
    }
    return std::chrono::duration<double>(clk::now() - start).count();
  };
  // A busy machine may take a while to get everyone in; a minute is no load a host should see.
  for (int i = 0; i < 6000 && joined < kClients; i++) tickFor(0.01);
  ASSERT_EQ(joined.load(), kClients);
  tickFor(1, 2);
  counting = true;
  const int countedFrom = loops;
  tickFor(seconds, kCountedLoops);
  counting = false;
  const int counted = loops - countedFrom;
  // A few more passes read what the host said last (a refusal before its close).
  const auto drainStart = clk::now();
  for (const int drained = loops + 3; loops < drained && clk::now() - drainStart < kCountingLimit;) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  stop = true;
  driver.join();
  tcp.stop();

  ASSERT_GE(counted, kCountedLoops) << "the driver looped " << counted << " times in "
                                     << kCountingLimit.count() << " s";
  EXPECT_EQ(badMessages.load(), 0);
  EXPECT_EQ(outOfOrder.load(), 0);
  const int letGo = static_cast<int>(std::count(tooSlow.begin(), tooSlow.end(), true));
  if (!kSanitized) {
    EXPECT_EQ(letGo, 0) << "clients let go as too slow";
  }
  EXPECT_LT(letGo, kClients);
  EXPECT_EQ(a->sessions.size(), static_cast<size_t>(kClients + 1 - letGo));  // no other was dropped
  for (int i = 0; i < kClients; i++) {
    if (tooSlow[i]) continue;
    EXPECT_GT(snapshots[i], 0) << "client " << i;
    EXPECT_GT(acked[i], 0u) << "client " << i;
  }
  for (auto& c : clients) c->Close();
}

}  // namespace
}  // namespace server
