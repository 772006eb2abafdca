// A single-player arena in the test's process with its local player joined over a pipe, and the
// game object bound to it (muted, no title card), as the menu tests through a real arena use it.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "client/client.h"
#include "platform/input.h"
#include "render/game.h"
#include "server/arena.h"
#include "server/single.h"
#include "transport/pipe.h"
#include "ui/hit.h"

namespace render::menutest {

struct LocalMatch {
  std::unique_ptr<server::Arena> arena;
  std::unique_ptr<client::Client> cl;
  std::unique_ptr<Game> g;

  // localSave: the arena reads and writes the pilot save. Failures are test failures; check ok().
  explicit LocalMatch(bool localSave, int64_t seed = 3) {
    ui::setDialogOpen(false);
    server::singleConfig s;
    s.seed = seed;
    s.playerShip = "warbird";
    s.botShips = {"javelin", "spider", "shark"};
    auto made = server::NewArena(server::SingleArenaConfig(s, localSave));
    if (!made.ok()) {
      ADD_FAILURE() << made.error().Text();
      return;
    }
    arena = std::move(*made);
    auto [c, sv] = transport::NewPipe();
    arena->Attach(std::move(sv));
    auto joined = client::New(std::shared_ptr<transport::Conn>(std::move(c)), "You");
    if (!joined.ok()) {
      ADD_FAILURE() << "the local player did not join";
      return;
    }
    cl = std::move(*joined);
    arena->Tick(0);
    cl->Poll();
    if (!cl->Ready()) {
      ADD_FAILURE() << "the local player is not ready";
      return;
    }
    server::Arena* a = arena.get();
    g = Game::New(cl.get(), [a](double dt) { a->Tick(dt); });
    g->muted = true;
    g->SkipTitle();
  }
  ~LocalMatch() { ui::setDialogOpen(false); }
  bool ok() const { return g != nullptr; }
};

// Input as a player gives it, one update at a time.
struct Player {
  explicit Player(Game* game) : g(game) {}
  platform::Input in;
  platform::ScopedInput scope{&in};
  Game* g = nullptr;
  base::Status last = base::Ok();

  void tick() {
    in.BeginTick();
    last = g->Update();
  }
  void key(platform::Key k) {
    in.OnKey(static_cast<int>(k), true);
    tick();
    in.OnKey(static_cast<int>(k), false);
    tick();
  }
  // Press over the middle of r, hold for two updates, release: the click lands on the release.
  void click(const platform::Rect& r) {
    in.OnCursor(r.MinX + r.W() / 2.0, r.MinY + r.H() / 2.0);
    in.OnMouseButton(0, true);
    tick();
    tick();
    in.OnMouseButton(0, false);
    tick();
  }
};

}  // namespace render::menutest
