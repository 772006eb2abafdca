// A client joined to a fake server: the test writes server messages by hand on the pipe's other
// end, and reads what the client sent.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "client/client.h"
#include "protocol/messages_wire.h"
#include "transport/pipe.h"

namespace client {

// One update of the client tests: the simulation's fixed step.
inline constexpr double kDt = 1.0 / 120;

// A TCP frame: the 4-byte big-endian length (the body's own unless given) and the body.
inline std::vector<uint8_t> frame(const std::vector<uint8_t>& body,
                                  std::optional<uint32_t> length = std::nullopt) {
  const uint32_t n = length.value_or(static_cast<uint32_t>(body.size()));
  std::vector<uint8_t> b(4 + body.size());
  for (int i = 0; i < 4; i++) b[static_cast<size_t>(i)] = static_cast<uint8_t>(n >> (24 - 8 * i));
  std::copy(body.begin(), body.end(), b.begin() + 4);
  return b;
}

// One server message as it crosses TCP: compressed envelope in a frame.
inline std::vector<uint8_t> wireFrame(const protocol::ServerMsg& m) {
  auto b = protocol::EncodeServerFor(m, true);
  EXPECT_TRUE(b.ok());
  return b.ok() ? frame(*b) : std::vector<uint8_t>{};
}

struct ClientPeek {
  static size_t pending(const Client& c) { return c.pending.size(); }
  static uint32_t pendingFront(const Client& c) { return c.pending.front().seq; }
  static const std::optional<sim::Ship>& predShip(const Client& c) { return c.predShip; }
  static sim::Vec2 errPos(const Client& c) { return c.errPos; }
  static Duration effDelay(const Client& c) { return c.effDelay; }
  // Room the history's frames hold for projectiles, in entries.
  static size_t historyBulletRoom(const Client& c) {
    size_t n = 0;
    for (const auto& f : c.history) n += f.bullets.capacity();
    return n;
  }
  static void setPredShown(Client& c, sim::Vec2 v) { c.predShown = v; }
  // Makes the client's decoder, held: it starts on the first big snapshot it is given and then
  // waits for release.
  static void holdDecoder(Client& c) {
    c.decoder = std::make_unique<SnapshotDecoder>(kDecodeRest);
    std::lock_guard lock(c.decoder->mu);
    c.decoder->held = true;
  }
  // Waits (10 s at most) until the held decoder has started on what it was given.
  static bool decoderStarted(Client& c) {
    const auto start = std::chrono::steady_clock::now();
    for (;;) {
      {
        std::lock_guard lock(c.decoder->mu);
        if (c.decoder->busy && c.decoder->waiting.empty()) return true;
      }
      if (std::chrono::steady_clock::now() - start > std::chrono::seconds(10)) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  static bool decoderFull(Client& c) { return c.decoder && c.decoder->Full(); }
  static void releaseDecoder(Client& c) {
    {
      std::lock_guard lock(c.decoder->mu);
      c.decoder->held = false;
    }
    c.decoder->wake.notify_all();
  }
  // Waits (10 s at most) until the decoder has nothing waiting and nothing in hand.
  static void settle(Client& c) {
    const auto start = std::chrono::steady_clock::now();
    while (c.decoder && !c.decoder->Idle() && std::chrono::steady_clock::now() - start < std::chrono::seconds(10)) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
};

struct FakeServer : testing::Test {
  std::unique_ptr<transport::Conn> server;
  std::unique_ptr<Client> c;
  Duration now{0};

  void SetUp() override {
    auto [a, b] = transport::NewPipe();
    server = std::move(b);
    auto made = New(std::move(a), "You");
    ASSERT_TRUE(made.ok());
    c = std::move(*made);
    c->SetClock([this] { return now; });
  }

  void send(const protocol::ServerMsg& m) {
    auto b = protocol::EncodeServerFor(m, false);
    ASSERT_TRUE(b.ok());
    ASSERT_TRUE(server->SendReliable(*b).ok());
  }

  static protocol::JoinAck ack() {
    protocol::JoinAck a;
    a.ShipID = 1;
    a.Token = "tok";
    a.Hosted = true;
    a.Map.Width = a.Map.Height = 4096;
    a.Map.Wall = 16;
    a.Map.Bounce = 0.5;
    a.Map.Obstacles = {{1000, 1000, 100, 100}};
    // The arena is its grid, and the obstacle whole tiles of it, as a host's map is.
    a.Map.GridCols = 1024;
    a.Map.GridRows = 1024;
    a.Map.TileGrid = {1, 2};
    a.Map.GridTile = 4;
    a.Rules = config::BuiltinGame();
    for (const char* h : {"warbird", "javelin", "spider"}) {
      loadout::Loadout l;
      l.HullType = h;
      a.Loadouts.push_back(l);
    }
    a.State.Money = 500;
    a.State.OwnedHulls = {"warbird"};
    loadout::ShipState own, bot;
    own.ID = 1;
    own.Items = {{"Gun", 0}, {"Armor", 9999}};
    bot.ID = 2;
    bot.Tier = 0.5;
    bot.TierTarget = 0.7;
    bot.Heat = 2;
    bot.Manual = true;
    a.State.Ships = {own, bot};
    return a;
  }
  void join(protocol::JoinAck a = ack()) {
    send({.Kind = protocol::ServerJoinAck, .JoinAck = std::make_shared<protocol::JoinAck>(a)});
    c->Poll();
  }

  static snapshot::Ship ship(uint64_t id, sim::Vec2 pos) {
    snapshot::Ship s;
    s.ID = id;
    s.Pos = pos;
    s.Alive = true;
    s.Stats = {.MaxThrust = 600, .MaxSpeed = 300, .RotationSpeed = 4, .Radius = 14,
               .MaxEnergy = 1000};
    s.Energy = 1000;
    return s;
  }
  void snapshot(snapshot::World w) {
    send({.Kind = protocol::ServerSnapshot, .Snapshot = std::make_shared<snapshot::World>(w)});
  }
};

}  // namespace client
