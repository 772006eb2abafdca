/*
 * Joins a local client to a new arena without waiting: the join is queued on the pipe, one tick
 * handles it, and the answer is read back.
 */
#include "server/single.h"

#include "transport/pipe.h"

namespace server {

Config SingleArenaConfig(const singleConfig& s, bool loadSave) {
  Config c;
  c.ShipsPath = s.shipsPath;
  c.MapPath = s.mapPath;
  c.Seed = s.seed;
  c.PlayerShip = s.playerShip;
  c.BotShips = s.botShips;
  c.ExtraBots = s.extraBots;
  c.Mode = s.mode;
  c.LoadSave = loadSave;
  c.AllowTestGrant = true;
  return c;
}

base::Result<Single> startSingle(const singleConfig& s, bool loadSave) {
  auto arena = NewArena(SingleArenaConfig(s, loadSave));
  if (!arena.ok()) return arena.error();
  Single out;
  out.arena = std::move(*arena);
  auto [client, server] = transport::NewPipe();
  out.arena->Attach(std::move(server));
  out.client = std::move(client);

  protocol::ClientMsg join;
  join.Kind = protocol::ClientJoin;
  join.Join = std::make_shared<protocol::JoinReq>(protocol::JoinReq{s.name, ""});
  auto bytes = protocol::EncodeClient(join);
  // A failed encode or send surfaces only below, as a missing acknowledgement.
  if (bytes.ok()) (void)out.client->SendReliable(*bytes);
  // Attach only queued the server end; this tick adopts it and reads the join, which must already
  // be sent.
  out.arena->Tick(0);

  bool joined = false;
  // Drains the pipe, so other messages from that tick are dropped here.
  while (auto msg = out.client->TryRecv()) {
    auto m = protocol::DecodeServer(*msg);
    if (m.ok() && m->Kind == protocol::ServerJoinAck && m->JoinAck) {
      out.ack = std::move(*m->JoinAck);
      joined = true;
    }
  }
  if (!joined) return base::Error("client failed to join the embedded server");
  return out;
}

}  // namespace server
