// Fixture of the projectile tests that need a client: the budgets are chosen once per snapshot
// only when there is one.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>

#include "client/client.h"
#include "platform/recorder.h"
#include "protocol/messages_wire.h"
#include "render/game.h"
#include "transport/pipe.h"

namespace render::projtest {

// A remote game joined to a fake server on a 4000 x 4000 map, its ship at (2000, 2000) under n
// projectiles in view.
struct Remote {
  platform::Recorder rec;
  platform::ScopedRenderer scope{&rec};
  const platform::Image screen = platform::NewImage(1280, 720);
  std::unique_ptr<transport::Conn> server;
  std::unique_ptr<client::Client> cl;
  std::unique_ptr<Game> g;
  snapshot::World w;

  explicit Remote(size_t n = 3 * kProjectileBudget) {
    auto [a, b] = transport::NewPipe();
    server = std::move(b);
    cl = client::New(std::move(a), "You").value();
    protocol::JoinAck ack;
    ack.ShipID = 1;
    ack.Map.Width = ack.Map.Height = 4000;
    ack.Map.Wall = 16;
    ack.Map.Bounce = 0.5;
    send({.Kind = protocol::ServerJoinAck, .JoinAck = std::make_shared<protocol::JoinAck>(ack)});
    cl->Poll();
    EXPECT_TRUE(cl->Ready());
    g = Game::New(cl.get(), nullptr);
    g->muted = true;
    w.Ships.resize(1);
    w.Ships[0].ID = 1;
    w.Ships[0].Alive = true;
    w.Ships[0].Pos = {2000, 2000};
    for (uint64_t i = 0; i < n; i++) {
      w.Bullets.push_back({.ID = 10 + i, .OwnerID = 2, .Pos = {1500 + static_cast<double>(i % 1000), 1800 + static_cast<double>(i % 400)}});
    }
  }
  void send(const protocol::ServerMsg& m) {
    auto b = protocol::EncodeServerFor(m, false);
    ASSERT_TRUE(b.ok());
    ASSERT_TRUE(server->SendReliable(*b).ok());
  }
  // Sends the snapshot and waits (10 s at most) until the client has applied it: a flood's is
  // long enough to be decoded on the client's decoder thread.
  void snapshot(uint64_t tick) {
    w.Tick = tick;
    const uint64_t before = cl->Snapshots();
    send({.Kind = protocol::ServerSnapshot, .Snapshot = std::make_shared<snapshot::World>(w)});
    const auto start = std::chrono::steady_clock::now();
    for (cl->Poll(); cl->Snapshots() == before && std::chrono::steady_clock::now() - start < std::chrono::seconds(10); cl->Poll()) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_GT(cl->Snapshots(), before);
  }
  // One update and frame, the view moved by (dx, dy) from where the ship puts it.
  void frame(double dx = 0, double dy = 0) {
    g->refresh();
    g->updateCamera();
    g->camX += dx;
    g->camY += dy;
    g->updateBulletTrails();
    g->drawProjectiles(screen);
  }
};

}  // namespace render::projtest
