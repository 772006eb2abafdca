// A remote client's inputs fit its uplink: over a link that carries fewer than one an update the
// newest goes next and those it replaced never go, down to a floor that still steers; prediction
// still uses every input.
#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <vector>

#include "client/testing_test.h"

namespace client {
namespace {

// A link seen from the client's side: it carries one input each per (none: at once), and takes
// nothing while stalled. What waits on it answers QueuedFor, as a TCP connection's does.
struct fakeLink {
  Duration now{0};
  std::optional<Duration> per;
  bool stalled = false;
  std::deque<Duration> waiting;  // when each input still on the link was handed, oldest first
  Duration busyUntil{0};         // when the link has carried the oldest waiting one
  std::vector<uint32_t> sent;    // the inputs' numbers, in the order handed
  std::deque<std::vector<uint8_t>> in;

  // Carries what the time since the last look lets through.
  void drain() {
    if (stalled) {
      busyUntil = now;
      return;
    }
    while (!waiting.empty()) {
      if (!per) {
        waiting.clear();
        break;
      }
      const Duration done = std::max(busyUntil, waiting.front()) + *per;
      if (done > now) break;
      busyUntil = done;
      waiting.pop_front();
    }
  }
};

class linkConn : public transport::Conn {
 public:
  explicit linkConn(std::shared_ptr<fakeLink> l) : l_(std::move(l)) {}
  void Close() override {}
  bool IsClosed() override { return false; }
  base::Status SendReliable(std::span<const uint8_t>) override { return base::Ok(); }
  base::Status SendUnreliable(std::span<const uint8_t> msg) override {
    auto m = protocol::DecodeClient(msg);
    EXPECT_TRUE(m.ok() && m->Kind == protocol::ClientInput);
    if (!m.ok() || !m->Input) return base::Ok();
    l_->sent.push_back(m->Input->Seq);
    l_->drain();
    if (l_->waiting.empty()) l_->busyUntil = std::max(l_->busyUntil, l_->now);
    l_->waiting.push_back(l_->now);
    return base::Ok();
  }
  std::optional<std::vector<uint8_t>> TryRecv() override {
    if (l_->in.empty()) return std::nullopt;
    std::vector<uint8_t> m = std::move(l_->in.front());
    l_->in.pop_front();
    return m;
  }
  std::chrono::nanoseconds QueuedFor() override {
    l_->drain();
    return l_->waiting.empty() ? Duration(0) : l_->now - l_->waiting.front();
  }

 private:
  std::shared_ptr<fakeLink> l_;
};

struct Uplink : testing::Test {
  std::shared_ptr<fakeLink> link = std::make_shared<fakeLink>();
  std::unique_ptr<Client> c;
  uint32_t handed = 0;

  void SetUp() override {
    link = std::make_shared<fakeLink>();
    handed = 0;
    auto made = New(std::make_shared<linkConn>(link), "You");
    ASSERT_TRUE(made.ok());
    c = std::move(*made);
    c->SetClock([l = link] { return l->now; });
  }
  void serverSends(const protocol::ServerMsg& m) {
    auto b = protocol::EncodeServerFor(m, true);
    ASSERT_TRUE(b.ok());
    link->in.push_back(*b);
  }
  // Joined, with the own ship alive in a snapshot, so that inputs are predicted.
  void joinFlying() {
    serverSends({.Kind = protocol::ServerJoinAck, .JoinAck = std::make_shared<protocol::JoinAck>(FakeServer::ack())});
    snapshot::World w;
    w.Ships = {FakeServer::ship(1, {2000, 2000})};
    serverSends({.Kind = protocol::ServerSnapshot, .Snapshot = std::make_shared<snapshot::World>(w)});
    c->Poll();
    ASSERT_TRUE(c->Ready());
  }
  // n updates of the play screen, one input each, as the frame loop runs them.
  void fly(int n) {
    for (int i = 0; i < n; i++) {
      link->now += std::chrono::nanoseconds(8'333'333);
      c->SendInput({.Thrust = true}, kDt);
      handed++;
      c->Poll();
    }
  }
};

TEST_F(Uplink, InputsSentFollowWhatTheLinkCarriesDownToTheFloor) {
  struct Case {
    const char* name;
    std::optional<Duration> per;  // the link carries one input each
    size_t least, most;           // inputs sent in 10 s
  };
  const Case cases[] = {
      {"fast link: every one", std::nullopt, 1200, 1200},
      {"50 a second", std::chrono::milliseconds(20), 450, 520},
      {"35 a second", std::chrono::microseconds(28'571), 300, 370},
      // Fewer than the floor: the floor goes, and the connection holds what its link cannot take.
      {"10 a second", std::chrono::milliseconds(100), 300, 340},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    SetUp();
    link->per = k.per;
    fly(1200);
    EXPECT_GE(link->sent.size(), k.least);
    EXPECT_LE(link->sent.size(), k.most);
    // Those sent are in order, each the newest at its time.
    for (size_t i = 1; i < link->sent.size(); i++) ASSERT_LT(link->sent[i - 1], link->sent[i]);
  }
}

TEST_F(Uplink, AfterAStallTheNewestGoesNextAndEveryInputWasPredicted) {
  joinFlying();
  link->per = std::chrono::milliseconds(5);
  fly(120);
  EXPECT_EQ(link->sent.size(), 120u);  // a link that carries them all
  link->stalled = true;
  const size_t before = link->sent.size();
  fly(240);  // 2 s of a socket that takes nothing
  // Only the floor's went meanwhile, not one an update to be sent in turn after.
  EXPECT_LE(link->sent.size() - before, 70u);
  EXPECT_GE(link->sent.size() - before, 60u);
  // Every input moved the predicted ship, sent or not: nothing was acknowledged.
  EXPECT_EQ(ClientPeek::pending(*c), static_cast<size_t>(handed));
  link->stalled = false;
  link->waiting.clear();  // what it held arrives
  fly(1);
  EXPECT_EQ(link->sent.back(), handed);  // the newest goes next
}

TEST_F(Uplink, AnInputHeldForTheLinkGoesWhenNoNewerComes) {
  link->stalled = true;
  fly(6);  // four go before what waits is kInputQueueFor old; the fifth and sixth wait
  ASSERT_EQ(link->sent.size(), 4u);
  // The menu opens: no more inputs, only polls.
  for (int i = 0; i < 12 && link->sent.size() < 5; i++) {
    link->now += std::chrono::nanoseconds(8'333'333);
    c->Poll();
  }
  ASSERT_EQ(link->sent.size(), 5u);
  EXPECT_EQ(link->sent.back(), 6u);  // the newest, the one before it never
  for (int i = 0; i < 120; i++) {
    link->now += std::chrono::nanoseconds(8'333'333);
    c->Poll();
  }
  EXPECT_EQ(link->sent.size(), 5u);  // nothing sent twice
}

}  // namespace
}  // namespace client
