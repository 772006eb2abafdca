// A LAN host for the benches that attack or load one over loopback, started as the game starts
// it: its own client on the in-process pipe, a TCP listener on a free port with its accept task,
// free-for-all with 3 bots.
#pragma once

#include <cstdint>
#include <string>

#include "app/inprocess.h"

namespace benchhost {

inline base::Result<app::Started> StartLanHost(int64_t maxPlayers = 0, const std::string& mapPath = "") {
  app::singleConfig s;
  s.seed = 1;
  s.playerShip = "warbird";
  s.botShips = {"javelin", "leviathan", "warbird"};
  s.mode = "ffa";
  app::HostOptions h;
  h.Port = "0";
  h.Mode = "ffa";
  h.Bots = 3;
  h.MaxPlayers = maxPlayers;
  h.MapPath = mapPath;
  return app::startHost(s, h);
}

}  // namespace benchhost
