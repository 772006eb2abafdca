// Texts from a hostile server: a mebibyte of chat and a 10 kB pilot name cost a frame about what
// a normal chat line and name cost, counted in glyphs and draw calls.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "base/utf8.h"
#include "client/client.h"
#include "config/rules.h"
#include "platform/recorder.h"
#include "protocol/messages_wire.h"
#include "render/game.h"
#include "render/hud/hud_draw.h"
#include "transport/pipe.h"

namespace render {
namespace {

struct Cost {
  size_t glyphs = 0, calls = 0;
};

// A remote play screen joined to a server the test speaks for over the in-process pipe.
struct Remote {
  std::unique_ptr<transport::Conn> server;
  std::unique_ptr<client::Client> cl;
  std::unique_ptr<Game> g;
  platform::Recorder rec;
  platform::ScopedRenderer scope{&rec};
  platform::Image screen = platform::NewImage(1280, 720);

  Remote() {
    auto [a, b] = transport::NewPipe();
    server = std::move(b);
    auto made = client::New(std::move(a), "You");
    EXPECT_TRUE(made.ok());
    cl = std::move(*made);
    protocol::JoinAck ack;
    ack.ShipID = 1;
    ack.Map.Width = ack.Map.Height = 4000;
    ack.Map.Wall = 16;
    ack.Map.Bounce = 0.5;
    ack.Rules = config::BuiltinGame();
    send({.Kind = protocol::ServerJoinAck, .JoinAck = std::make_shared<protocol::JoinAck>(ack)});
    cl->Poll();
    EXPECT_TRUE(cl->Ready());
    g = Game::New(cl.get(), nullptr);
    g->muted = true;
  }
  void send(const protocol::ServerMsg& m) {
    auto b = protocol::EncodeServerFor(m, false);
    ASSERT_TRUE(b.ok());
    ASSERT_TRUE(server->SendReliable(*b).ok());
  }
  static snapshot::Ship ship(uint64_t id, std::string pilot, double x) {
    snapshot::Ship s;
    s.ID = id;
    s.Pilot = std::move(pilot);
    s.Alive = true;
    s.Pos = {x, 2000};
    s.Stats.Radius = 14;
    s.Stats.MaxEnergy = 1000;
    s.Energy = 1000;
    return s;
  }
  // The server names the other pilot and has it chat and score a kill; then one frame is drawn.
  Cost frameAfter(const std::string& name, const std::string& line) {
    snapshot::World w;
    w.Ships = {ship(1, "You", 2000), ship(2, name, 2100)};
    w.Events = {{.Type = sim::EventKill, .Killer = name, .Victim = "Bot"}};
    send({.Kind = protocol::ServerSnapshot, .Snapshot = std::make_shared<snapshot::World>(w)});
    send({.Kind = protocol::ServerChat,
          .Chat = std::make_shared<protocol::ChatLine>(protocol::ChatLine{.From = name, .Text = line})});
    g->refresh();
    rec.Reset();
    g->Draw(screen);
    Cost c;
    for (const platform::Call& k : rec.Calls()) {
      c.calls++;
      if (k.Op == platform::CallOp::DrawText) c.glyphs += base::RuneCount(k.Text);
    }
    return c;
  }
};

TEST(HostileText, AHugeChatLineAndPilotNameCostAboutANormalFrame) {
  Remote normal;
  const Cost plain = normal.frameAfter("Ace", "gg");
  Remote hostile;
  const Cost huge = hostile.frameAfter(std::string(10000, 'N'), std::string(1 << 20, 'x'));
  ASSERT_GT(plain.glyphs, 0u);
  EXPECT_LE(huge.glyphs, 3 * plain.glyphs) << plain.glyphs;
  EXPECT_LE(huge.calls, plain.calls + plain.calls / 4) << plain.calls;
}

TEST(HostileText, ALineDrawsNoMoreThanTheScreenHolds) {
  platform::Recorder rec;
  platform::ScopedRenderer scope{&rec};
  const platform::Image screen = platform::NewImage(1280, 720);
  const std::string longLine(10000, 'x');
  // Left end on screen, far off to the left, far off to the right.
  for (int x : {18, -50000, 5000}) {
    rec.Reset();
    hud::text(screen, longLine, x, 100, platform::Color{255, 255, 255, 255});
    size_t drawn = 0;
    for (const platform::Call& c : rec.Calls()) drawn += c.Text.size();
    EXPECT_LE(drawn, 1280u / 7 + 5) << x;  // a character more at each edge
    if (x == -50000) {
      ASSERT_EQ(rec.Calls().size(), 1u);
      EXPECT_GE(rec.Calls()[0].Args[0], -14);  // starts just left of the screen
      EXPECT_LE(rec.Calls()[0].Args[0], 0);
    }
  }
  // A text that fits a line is drawn whole wherever it lies, even partly or wholly off screen.
  for (int x : {-60, 1250, 3000}) {
    rec.Reset();
    hud::text(screen, "Ace destroyed Bot", x, 100, platform::Color{255, 255, 255, 255});
    ASSERT_EQ(rec.Calls().size(), 1u);
    EXPECT_EQ(rec.Calls()[0].Text, "Ace destroyed Bot");
    EXPECT_EQ(rec.Calls()[0].Args[0], x);
  }
}

}  // namespace
}  // namespace render
