// Fixtures of the game object's tests: a local match over the in-process pipe, and keys.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "client/client.h"
#include "platform/input.h"
#include "render/game.h"
#include "server/arena.h"
#include "server/single.h"
#include "transport/pipe.h"

namespace render {

// An arena on the built-in default map with the local client joined, as single player starts.
struct Local {
  std::unique_ptr<server::Arena> arena;
  std::unique_ptr<client::Client> cl;
  std::vector<double> pumped;  // every dt the play screen pumped

  static Local Make(int64_t seed = 7, int64_t bots = 0) {
    Local l;
    server::singleConfig s;
    s.seed = seed;
    s.extraBots = bots;
    s.playerShip = "warbird";
    s.botShips = {"javelin", "spider", "shark"};
    auto a = server::NewArena(server::SingleArenaConfig(s, false));
    if (!a.ok()) {
      ADD_FAILURE() << a.error().Text();
      return l;
    }
    l.arena = std::move(*a);
    auto [c, sv] = transport::NewPipe();
    l.arena->Attach(std::move(sv));
    auto cl = client::New(std::shared_ptr<transport::Conn>(std::move(c)), "You");
    EXPECT_TRUE(cl.ok());
    l.cl = std::move(*cl);
    l.arena->Tick(0);
    l.cl->Poll();
    EXPECT_TRUE(l.cl->Ready());
    return l;
  }

  std::function<void(double)> countingPump() {
    return [this](double dt) {
      pumped.push_back(dt);
      arena->Tick(dt);
    };
  }
};

// The keyboard of one test: events go in, then each tick advances the input and updates.
struct Keys {
  platform::Input in;
  platform::ScopedInput scope{&in};
  void press(platform::Key k) { in.OnKey(static_cast<int>(k), true); }
  void release(platform::Key k) { in.OnKey(static_cast<int>(k), false); }
  void type(const std::u32string& s) {
    for (char32_t c : s) in.OnChar(c);
  }
  void tick(Game& g) {
    in.BeginTick();
    auto st = g.Update();
    EXPECT_TRUE(st.ok());
  }
};

}  // namespace render
