// A guest of a LAN host who shops or spectates stays joined; play sends what it always sent, and
// games with their arena in this process send nothing more.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "protocol/messages.h"
#include "render/game_fixture_test.h"
#include "transport/tcp.h"

namespace render {
namespace {

using namespace std::chrono_literals;
using platform::Key;

constexpr int64_t kUpdateNs = 8'333'333;  // one update at 120 per second

// Passes everything through to a connection and keeps a copy of each message sent on it.
struct tapConn : transport::Conn, transport::LocalConn {
  std::shared_ptr<transport::Conn> inner;
  std::vector<std::vector<uint8_t>> sent;
  explicit tapConn(std::shared_ptr<transport::Conn> c) : inner(std::move(c)) {}
  void Close() override { inner->Close(); }
  bool IsClosed() override { return inner->IsClosed(); }
  base::Status SendReliable(std::span<const uint8_t> m) override {
    sent.emplace_back(m.begin(), m.end());
    return inner->SendReliable(m);
  }
  base::Status SendUnreliable(std::span<const uint8_t> m) override {
    sent.emplace_back(m.begin(), m.end());
    return inner->SendUnreliable(m);
  }
  std::optional<std::vector<uint8_t>> TryRecv() override { return inner->TryRecv(); }
  std::optional<std::vector<uint8_t>> TryRecvCarried(std::vector<std::vector<uint8_t>>& carried) override {
    return inner->TryRecvCarried(carried);
  }
  std::string CloseReason() override { return inner->CloseReason(); }
  void SetDroppable(transport::DroppableFn fn, transport::MergeFn merge) override {
    inner->SetDroppable(std::move(fn), merge);
  }
  bool Local() const override { return transport::IsLocal(*inner); }
};

// The input a message carries; fails the test when it carries none.
protocol::InputMsg inputOf(const std::vector<uint8_t>& bytes) {
  auto m = protocol::DecodeClient(bytes);
  EXPECT_TRUE(m.ok() && m->Kind == protocol::ClientInput && m->Input);
  return m.ok() && m->Input ? *m->Input : protocol::InputMsg{};
}

// A LAN host as the shell starts one (45 s idle limit, 60 snapshots a second) on a clock the test
// moves, with two guests over real TCP: one plays through the game object, one never says a thing
// after its join.
struct tcpHost {
  int64_t now = 1;
  std::unique_ptr<server::Arena> arena;
  std::unique_ptr<transport::Listener> ln;
  std::shared_ptr<tapConn> tap;
  std::unique_ptr<client::Client> guest, quiet;
  std::unique_ptr<Game> g;
  Keys keys;

  tcpHost() {
    server::singleConfig s;
    s.seed = 7;
    s.playerShip = "warbird";
    s.botShips = {"javelin", "spider", "shark"};
    server::Config cfg = server::SingleArenaConfig(s, false);
    cfg.AllowTestGrant = false;
    cfg.SnapshotHz = 60;
    cfg.IdleTimeout = 45;
    auto a = server::NewArena(cfg);
    EXPECT_TRUE(a.ok());
    arena = std::move(*a);
    arena->clock = [this] { return now; };
    auto l = transport::Listen("127.0.0.1:0");
    EXPECT_TRUE(l.ok());
    ln = std::move(*l);
    tap = std::make_shared<tapConn>(dial());
    guest = client::New(tap, "Guest").value();
    quiet = client::New(dial(), "Quiet").value();
    for (int k = 0; k < 10000 && !(guest->Ready() && quiet->Ready()); k++) {
      arena->Tick(0);
      guest->Poll();
      quiet->Poll();
      std::this_thread::sleep_for(1ms);
    }
    EXPECT_TRUE(guest->Ready() && quiet->Ready());
    g = Game::New(guest.get(), nullptr);  // remote play: no pump
    g->muted = true;
  }

  std::shared_ptr<transport::Conn> dial() {
    auto c = transport::Dial(ln->Addr());
    EXPECT_TRUE(c.ok());
    auto in = ln->Accept();  // the connection is already queued
    EXPECT_TRUE(in.ok());
    arena->Attach(std::move(*in));
    return std::move(*c);
  }

  const server::session* sessionOf(uint64_t ship) const {
    for (const server::session& s : arena->sessions) {
      if (s.joined && s.shipID == ship) return &s;
    }
    return nullptr;
  }

  // Updates of the game at 120 per second of the host's clock; the host ticks every tenth of a
  // second. With settle, an input the guest sent reaches the host before its clock moves on,
  // however slow the machine is.
  void play(int updates, bool settle = true) {
    for (int i = 0; i < updates; i++) {
      now += kUpdateNs;
      const size_t before = tap->sent.size();
      keys.tick(*g);
      quiet->Poll();
      if (settle && tap->sent.size() > before) {
        const uint32_t seq = inputOf(tap->sent.back()).Seq;
        for (int k = 0; k < 10000; k++) {
          const server::session* s = sessionOf(guest->MyID());
          if (!s || s->lastSeq >= seq) break;
          arena->Tick(0);
          std::this_thread::sleep_for(100us);
        }
      }
      if (i % 12 == 0) arena->Tick(0);
    }
  }
  void press(Key k) {
    keys.press(k);
    play(1);
    keys.release(k);
    play(1);
  }
  // Thrust for three updates, then the menu opens with Thrust still held.
  void openMenuThrusting() {
    keys.press(Key::Up);
    play(3);
    keys.press(Key::Escape);
    play(1);
    keys.release(Key::Escape);
    EXPECT_TRUE(g->menuOpen);
  }
};

TEST(KeepAlive, AGuestWhoShopsOrSpectatesStaysJoined) {
  tcpHost h;
  ASSERT_TRUE(h.g);
  h.press(Key::Escape);
  ASSERT_TRUE(h.g->menuOpen);
  const size_t joined = h.tap->sent.size();
  h.play(60 * 120);  // a minute in the shop
  EXPECT_TRUE(h.g->menuOpen);
  EXPECT_FALSE(h.g->shouldQuit) << h.guest->Lost();
  EXPECT_NE(h.sessionOf(h.guest->MyID()), nullptr);
  // The last input again (no keys were held), numbered on from it, one every 5 s.
  ASSERT_GE(h.tap->sent.size(), joined + 11);
  EXPECT_LE(h.tap->sent.size(), joined + 12);
  uint32_t seq = inputOf(h.tap->sent[joined]).Seq;
  for (size_t i = joined; i < h.tap->sent.size(); i++, seq++) {
    const protocol::InputMsg in = inputOf(h.tap->sent[i]);
    EXPECT_EQ(in.Seq, seq);
    EXPECT_EQ(in.In, sim::Input{});
  }
  // The guest who said nothing is gone.
  EXPECT_EQ(h.arena->sessions.size(), 1u);

  h.press(Key::Escape);
  ASSERT_FALSE(h.g->menuOpen);
  h.g->freeSpectate();
  ASSERT_EQ(h.g->controlledID, 0u);
  h.play(60 * 120);  // a minute watching
  EXPECT_FALSE(h.g->shouldQuit) << h.guest->Lost();
  EXPECT_NE(h.sessionOf(h.guest->MyID()), nullptr);
  EXPECT_TRUE(h.guest->Lost().empty()) << h.guest->Lost();
}

// The menu opens while Thrust is held: the host keeps the ship thrusting as it does with any last
// input, and the keep-alive, which repeats that input under the next number, changes nothing.
TEST(KeepAlive, KeysHeldWhenTheMenuOpensStayHeld) {
  tcpHost h;
  ASSERT_TRUE(h.g);
  h.openMenuThrusting();
  const size_t opened = h.tap->sent.size();
  const uint32_t last = inputOf(h.tap->sent.back()).Seq;
  h.play(2 * 600 + 10);
  ASSERT_EQ(h.tap->sent.size(), opened + 2);
  sim::Input held;
  held.Thrust = true;
  for (size_t i = opened; i < h.tap->sent.size(); i++) {
    const protocol::InputMsg in = inputOf(h.tap->sent[i]);
    EXPECT_EQ(in.Seq, last + 1 + (i - opened));
    EXPECT_EQ(in.In, held);
  }
  const server::session* s = h.sessionOf(h.guest->MyID());
  ASSERT_NE(s, nullptr);
  const sim::Ship* ship = h.arena->shipOf(*s);
  ASSERT_NE(ship, nullptr);
  EXPECT_EQ(ship->Control, held);
}

// The same game attached to a second connection, as the launcher's next join does, after the
// first one last sent Thrust: the new connection's keep-alive is its own first input, neutral,
// a full period after the attach.
TEST(KeepAlive, ASecondConnectionNeverRepeatsThePreviousInput) {
  tcpHost h;
  ASSERT_TRUE(h.g);
  h.openMenuThrusting();
  h.keys.release(Key::Up);
  ASSERT_TRUE(inputOf(h.tap->sent.back()).In.Thrust);

  auto tap = std::make_shared<tapConn>(h.dial());
  std::unique_ptr<client::Client> second = client::New(tap, "Second").value();
  for (int k = 0; k < 10000 && !second->Ready(); k++) {
    h.arena->Tick(0);
    second->Poll();
    std::this_thread::sleep_for(1ms);
  }
  ASSERT_TRUE(second->Ready());
  h.g->attach(second.get(), nullptr);
  ASSERT_TRUE(h.g->menuOpen);  // straight to the shop: nothing is flown on this connection
  const size_t joined = tap->sent.size();
  h.play(599, false);
  EXPECT_EQ(tap->sent.size(), joined);
  h.play(1, false);
  ASSERT_EQ(tap->sent.size(), joined + 1);
  const protocol::InputMsg in = inputOf(tap->sent[joined]);
  EXPECT_EQ(in.Seq, 1u);
  EXPECT_EQ(in.In, sim::Input{});
}

TEST(KeepAlive, PlaySendsOneInputPerUpdateAndLocalGamesNothingMore) {
  {
    // Remote flight, longer than a keep-alive period: one input per update, numbered 1, 2, 3 ...,
    // with the keys held, and nothing else.
    tcpHost h;
    ASSERT_TRUE(h.g);
    const size_t joined = h.tap->sent.size();
    h.keys.press(Key::Up);
    h.play(700, false);
    ASSERT_EQ(h.tap->sent.size(), joined + 700);
    for (uint32_t i = 0; i < 700; i++) {
      sim::Input want;
      want.Thrust = true;
      auto bytes = protocol::EncodeClient({.Kind = protocol::ClientInput,
                                           .Input = std::make_shared<protocol::InputMsg>(
                                               protocol::InputMsg{.Seq = i + 1, .In = want})});
      ASSERT_TRUE(bytes.ok());
      EXPECT_EQ(h.tap->sent[joined + i], *bytes) << i;
    }
  }
  // Single player and a host's own client: an open menu sends nothing, however long it stays open.
  server::singleConfig s;
  s.seed = 7;
  s.playerShip = "warbird";
  s.botShips = {"javelin", "spider", "shark"};
  auto a = server::NewArena(server::SingleArenaConfig(s, false));
  ASSERT_TRUE(a.ok());
  server::Arena& arena = **a;
  auto [c, sv] = transport::NewPipe();
  arena.Attach(std::move(sv));
  auto tap = std::make_shared<tapConn>(std::shared_ptr<transport::Conn>(std::move(c)));
  auto cl = client::New(tap, "You");
  ASSERT_TRUE(cl.ok());
  arena.Tick(0);
  (*cl)->Poll();
  ASSERT_TRUE((*cl)->Ready());
  auto g = Game::New(cl->get(), [&arena](double dt) { arena.Tick(dt); });
  g->muted = true;
  g->SkipTitle();
  Keys keys;
  keys.press(Key::Escape);
  keys.tick(*g);
  keys.release(Key::Escape);
  ASSERT_TRUE(g->menuOpen);
  const size_t joined = tap->sent.size();
  for (int i = 0; i < 700; i++) keys.tick(*g);
  EXPECT_EQ(tap->sent.size(), joined);
}

}  // namespace
}  // namespace render
