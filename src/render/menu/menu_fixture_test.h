// Fixture of the menu tests: a real client whose server is played by hand over the pipe (the
// test writes the join answer, snapshots and pilot states, and reads the commands sent back), a
// game object bound to it, the input driven one update at a time, and the recording renderer.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "client/client.h"
#include "config/rules.h"
#include "platform/input.h"
#include "platform/recorder.h"
#include "protocol/messages.h"
#include "render/game.h"
#include "render/menu/menu.h"
#include "transport/pipe.h"
#include "ui/hit.h"

namespace render::menutest {

using platform::Key;

struct Peer {
  bool admin = false;
  bool hosted = false;
  bool localPump = false;  // the game runs its own arena (a pump is set)
  int64_t money = 500;
  std::vector<std::string> owned = {"warbird"};
  std::vector<std::string> roster = {"warbird", "javelin", "spider"};
};

inline std::string displayName(std::string key) {
  if (!key.empty()) key[0] = static_cast<char>(key[0] - 'a' + 'A');
  return key;
}

struct MenuRig {
  std::unique_ptr<transport::Conn> server;
  std::unique_ptr<client::Client> cl;
  Game g;
  platform::Input in;
  platform::ScopedInput inScope{&in};
  platform::Recorder rec;
  platform::ScopedRenderer recScope{&rec};
  platform::Image screen = platform::NewImage(1280, 720);
  snapshot::World world;  // what the next snapshot carries
  int pumps = 0;
  base::Status last = base::Ok();

  explicit MenuRig(const Peer& p = {}) {
    ui::setDialogOpen(false);
    auto [a, b] = transport::NewPipe();
    server = std::move(b);
    auto made = client::New(std::shared_ptr<transport::Conn>(std::move(a)), "You");
    EXPECT_TRUE(made.ok());
    cl = std::move(*made);

    sendJoin(joinAck(p));
    cl->Poll();
    EXPECT_TRUE(cl->Ready());

    snapshot::Ship own;
    own.ID = 1;
    own.Pilot = "You";
    own.Name = "Warbird";
    own.HullType = "warbird";
    own.Alive = true;
    own.Pos = {1000, 1000};
    own.Energy = own.Stats.MaxEnergy = 1000;
    own.Stats.Radius = 14;
    world.Ships.push_back(own);
    snapshot();

    g.muted = true;
    g.attach(cl.get(), p.localPump ? std::function<void(double)>([this](double) { pumps++; }) : nullptr);
    commands();  // nothing of the join counts
  }
  ~MenuRig() { ui::setDialogOpen(false); }

  // The join answer a server gives the peer: ship 1, a 4096-pixel arena, the built-in rules.
  static protocol::JoinAck joinAck(const Peer& p) {
    protocol::JoinAck ack;
    ack.ShipID = 1;
    ack.Admin = p.admin;
    ack.Hosted = p.hosted;
    ack.Map.Width = ack.Map.Height = 4096;
    ack.Map.GridTile = 16;
    ack.Rules = config::BuiltinGame();
    for (const std::string& h : p.roster) {
      loadout::Loadout l;
      l.HullType = h;
      l.Name = displayName(h);
      ack.Loadouts.push_back(l);
    }
    ack.State = state(p.money, p.owned);
    return ack;
  }
  void sendJoin(const protocol::JoinAck& ack) {
    send({.Kind = protocol::ServerJoinAck, .JoinAck = std::make_shared<protocol::JoinAck>(ack)});
  }

  static loadout::State state(int64_t money, std::vector<std::string> owned) {
    loadout::State s;
    s.Money = money;
    s.OwnedHulls = std::move(owned);
    loadout::ShipState own;
    own.ID = 1;
    s.Ships = {own};
    return s;
  }

  void send(const protocol::ServerMsg& m) {
    auto b = protocol::EncodeServerFor(m, false);
    ASSERT_TRUE(b.ok());
    ASSERT_TRUE(server->SendReliable(*b).ok());
  }
  void snapshot() { send({.Kind = protocol::ServerSnapshot, .Snapshot = std::make_shared<snapshot::World>(world)}); }
  void pilotState(const loadout::State& s) {
    send({.Kind = protocol::ServerState, .State = std::make_shared<loadout::State>(s)});
  }

  // The commands the client sent since the last call, in order (inputs and the join skipped).
  std::vector<protocol::Command> commands() {
    std::vector<protocol::Command> out;
    while (auto b = server->TryRecv()) {
      auto m = protocol::DecodeClient(*b);
      if (m.ok() && m->Kind == protocol::ClientCmd && m->Cmd) out.push_back(*m->Cmd);
    }
    return out;
  }

  void tick() {
    in.BeginTick();
    last = g.Update();
  }
  // A key as a player gives it: down for one update, then up for one.
  void key(Key k) {
    in.OnKey(static_cast<int>(k), true);
    tick();
    in.OnKey(static_cast<int>(k), false);
    tick();
  }
  void moveTo(const Rect& r) { in.OnCursor(r.MinX + r.W() / 2.0, r.MinY + r.H() / 2.0); }
  // Press over the middle of r, hold for two updates, release: the click lands on the release.
  void click(const Rect& r) {
    moveTo(r);
    in.OnMouseButton(0, true);
    tick();
    tick();
    in.OnMouseButton(0, false);
    tick();
  }
  void openMenu() {
    if (!g.menuOpen) key(Key::Escape);
    ASSERT_TRUE(g.menuOpen);
  }
  menuRects layout() const { return g.menuLayout(); }

  // One drawn frame of the open menu, its calls kept in rec.
  void draw() {
    rec.Reset();
    g.drawMenu(screen);
  }
  std::vector<std::string> texts() const {
    std::vector<std::string> out;
    for (const platform::Call& c : rec.Calls()) {
      if (c.Op == platform::CallOp::DrawText) out.push_back(c.Text);
    }
    return out;
  }
  // Button labels and credit texts are drawn a character at a time: every text drawn, joined.
  bool drewLabel(std::string_view s) const {
    std::string all;
    for (const std::string& t : texts()) all += t;
    return all.find(s) != std::string::npos;
  }
  bool drewText(std::string_view s) const {
    for (const platform::Call& c : rec.Calls()) {
      if (c.Op == platform::CallOp::DrawText && c.Text == s) return true;
    }
    return false;
  }
};

// Whether the recording holds a fill of exactly rc in colour c.
inline bool filled(const MenuRig& r, const Rect& rc, platform::Color c) {
  for (const platform::Call& k : r.rec.Calls()) {
    if (k.Op == platform::CallOp::FillRect && k.Col == c && k.Args.size() >= 4 && k.Args[0] == rc.MinX &&
        k.Args[1] == rc.MinY && k.Args[2] == rc.W() && k.Args[3] == rc.H()) {
      return true;
    }
  }
  return false;
}

// A text call with its baseline origin at (x, y).
inline ::testing::AssertionResult drawnAt(const platform::Call* c, int x, int y) {
  if (!c) return ::testing::AssertionFailure() << "not drawn";
  if (c->Args.size() < 2 || c->Args[0] != static_cast<float>(x) || c->Args[1] != static_cast<float>(y)) {
    return ::testing::AssertionFailure() << "drawn as " << c->String();
  }
  return ::testing::AssertionSuccess();
}

}  // namespace render::menutest
