// In-process games: single player and a LAN host run the arena inside this process and join it
// over an in-process pipe.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "base/result.h"
#include "client/client.h"
#include "render/launcher/hooks.h"
#include "server/arena.h"
#include "server/single.h"

namespace app {

using server::singleConfig;

using render::HostOptions;

struct acceptTask;

// A joined in-process game. Dropping it stops the host's accept task first, then the client,
// then the arena, so no task outlives what it touches.
struct Started {
  std::shared_ptr<server::Arena> arena;
  std::unique_ptr<client::Client> client;
  std::function<void(double)> pump;   // the arena's Tick
  std::function<void()> shutdown;     // none for single player without the local save
  std::shared_ptr<acceptTask> accept;  // host only

  Started() = default;
  Started(Started&&) = default;
  Started& operator=(Started&&) = default;
  ~Started();

  // The address a host listens on ("0.0.0.0:7000"); "" for single player.
  std::string hostAddr() const;
};

// Single player: the shutdown is the pilot save when loadSave is set, else none.
base::Result<Started> startSingle(bool loadSave, singleConfig s);

// A LAN host: the embedded join, then a TCP listener on every interface with an accept task
// that attaches each connection. Its shutdown closes the listener and waits for the task,
// flushes the host accounts and saves the pilot.
base::Result<Started> startHost(singleConfig s, HostOptions h);

// <config>/vexal/host-accounts.json, or "" when the configuration folder is unknown.
std::string hostAccountsPath();

// Why a join has failed so far, or "" while it may still succeed: the client's own refusal of
// the acknowledgement, the server's refusal ("server refused: ..."), or a connection that is gone.
std::string joinFailure(const client::Client& c);

// The arena configuration and the embedded join that all in-process games share: the arena,
// one attached pipe, the client's join, one tick with dt 0 and one poll. When the client is not joined after
// that, the error is failText, a colon and the client's reason.
base::Result<Started> embeddedJoin(const server::Config& cfg, const std::string& callsign,
                                   const std::string& failText, int64_t bots = -1);

}  // namespace app
