// Everything the play screen asks of the client: binding, the per-tick refresh, inputs,
// commands and the price checks of the menus' purchases. The rest of the game object reaches the
// client only through these.
#include "client/client.h"
#include "render/game.h"
#include "render/lost_words.h"
#include "render/menu/menu.h"
#include "render/update_util.h"

namespace render {

using detail::cmd;
using detail::kDt;
using detail::upper;

namespace {

constexpr size_t kMaxChatLog = 8;
// 5 s: well inside the 45 s after which a host drops a connection that sends nothing.
constexpr int kKeepAliveTicks = 600;

}  // namespace

void Game::sendCmd(const protocol::Command& c) {
  if (cl) cl->Send(c);
}

std::unique_ptr<Game> Game::New(client::Client* c, std::function<void(double)> p) {
  auto g = std::make_unique<Game>();
  const bool local = static_cast<bool>(p);
  g->attach(c, std::move(p));
  g->titleScreen = local;
  return g;
}

void Game::attach(client::Client* c, std::function<void(double)> p) {
  if (sfx) sfx->stopMusic();
  cl = c;
  pump = std::move(p);
  snap = &cl->World();
  mapInfo = cl->MapInfo();
  playerID = controlledID = focusID = cl->MyID();
  itemCatalog = &cl->Catalog();
  initIcons();
  quietTicks = 0;
  lastSent = {};
  mapR = NewMapRenderer(mapInfo, &rng);
  minimapBG = {};  // the minimap's background is made again from this map
  cl->Poll();
  cl->Interpolate();
  cl->SmoothPredicted(kDt);
  // Nothing from before the bind is reacted to.
  cl->DrainEvents();
  cl->DrainChat();
  cl->DrainResults();
  phase = 0;
}

void Game::sendInput(const sim::Input& in) {
  quietTicks = 0;
  lastSent = in;
  if (cl) cl->SendInput(in, kDt);
}

// The open menu and spectating send no input. A game with a pump runs its arena in this
// process, where nobody times out: single player, the host's own client and recordings send
// exactly what they always did.
void Game::keepAlive() {
  if (!cl || pump) return;
  if (++quietTicks < kKeepAliveTicks) return;
  // The host holds the last input it took until the next one comes; the same flags again under
  // the next number keep the guest heard without changing what the ship does.
  sendInput(lastSent);
}

void Game::refresh() {
  if (!cl) return;
  keepAlive();
  cl->Poll();
  // A lost server ends the play: a join from the launcher goes back to its connect page with
  // the reason, any other start quits and whoever started it reads the client's reason.
  if (!cl->Lost().empty()) {
    if (launcher && !pump) {
      if (lcLost.empty()) lcLost = lostWords(lcConnectAddr, cl->Lost());
    } else {
      shouldQuit = true;
    }
  }
  cl->Interpolate();
  cl->SmoothPredicted(kDt);
  processEvents();
  drainChat();
  drainResults();
}

void Game::drainChat() {
  for (protocol::ChatLine& l : cl->DrainChat()) {
    chatLog.push_back({std::move(l.From), std::move(l.Text), l.Team, 12});
    if (chatLog.size() > kMaxChatLog) chatLog.erase(chatLog.begin());
  }
}

void Game::drainResults() {
  for (const protocol::CmdResult& r : cl->DrainResults()) {
    // Only single player's arena hands out test credits; GIVE (TEST) says so where it was pressed.
    if (r.Cmd == detail::CmdTestGrant && !r.OK) menuMsg = kGrantRefusedText;
    if (r.Cmd != detail::CmdAdminAuth) continue;
    noticeText = r.OK ? "ADMIN GRANTED" : upper(r.Msg);
    noticeTimer = 2;
  }
}

bool Game::buyItem(uint64_t ship, const std::string& cat, int64_t idx) {
  if (!cl) return false;
  if (cl->SignatureBlock(ship, cat, idx).Blocked) return false;
  if (ship == playerID && cl->Money() < cl->NetCost(ship, cat, idx)) return false;
  protocol::Command c = cmd(detail::CmdBuyItem);
  c.ShipID = ship;
  c.Cat = cat;
  c.Idx = idx;
  cl->Send(c);
  return true;
}

bool Game::buyShip(const std::string& hull) {
  if (!cl) return false;
  if (!cl->OwnsHull(hull) && cl->Money() < cl->ShipPrice(hull)) return false;
  protocol::Command c = cmd(detail::CmdBuyShip);
  c.Hull = hull;
  cl->Send(c);
  return true;
}

}  // namespace render
