// A local match for the screen benchmarks: a single-player arena in this process, its player
// joined over a pipe and the game object bound to it (muted, no title card), ticking the arena
// from its own update as the real frame loop does.
#pragma once

#include <memory>
#include <string>
#include <utility>

#include "client/client.h"
#include "render/game.h"
#include "server/arena.h"
#include "server/single.h"
#include "transport/pipe.h"

namespace benchmatch {

struct Match {
  std::unique_ptr<server::Arena> arena;
  std::unique_ptr<client::Client> cl;
  std::unique_ptr<render::Game> game;
};

// The warbird against a javelin, a spider, a shark and `extraBots` more; `botCount` > 0 sets the
// arena's bot count. Null when the arena or the client could not start.
inline std::unique_ptr<Match> NewMatch(int extraBots, int botCount = 0) {
  auto m = std::make_unique<Match>();
  server::singleConfig s;
  s.seed = 3;
  s.playerShip = "warbird";
  s.botShips = {"javelin", "spider", "shark"};
  s.extraBots = extraBots;
  auto a = server::NewArena(server::SingleArenaConfig(s, false));
  if (!a.ok()) return nullptr;
  m->arena = std::move(*a);
  if (botCount > 0) m->arena->SetBotCount(botCount);
  auto [c, sv] = transport::NewPipe();
  m->arena->Attach(std::move(sv));
  auto cl = client::New(std::shared_ptr<transport::Conn>(std::move(c)), "You");
  if (!cl.ok()) return nullptr;
  m->cl = std::move(*cl);
  m->arena->Tick(0);
  m->cl->Poll();
  server::Arena* arena = m->arena.get();
  m->game = render::Game::New(m->cl.get(), [arena](double dt) { arena->Tick(dt); });
  m->game->muted = true;
  m->game->SkipTitle();
  return m;
}

}  // namespace benchmatch
