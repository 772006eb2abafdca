// The in-game menu's frame: the page geometry, the per-tick input with the menu keys (Q quit,
// S spectate, M game mode, 1-8 quick hull swap) and the page dispatch, the drawing entry, and the
// hand-over of control between the own ship and the spectator views.
#include <algorithm>

#include "base/numconv.h"
#include "client/client.h"
#include "platform/input.h"
#include "platform/vector.h"
#include "render/game.h"
#include "render/menu/menu.h"
#include "render/update_util.h"
#include "ui/draw.h"
#include "ui/hit.h"
#include "ui/input.h"

namespace render {

using detail::cmd;
using platform::Key;

namespace {

// Rows of four cards on the ships page.
int cardRows(size_t hulls) { return static_cast<int>((std::min<size_t>(hulls, 1 << 20) + 3) / 4); }

void mainRects(menuRects& m, bool admin) {
  const int x0 = m.x0;
  const int e = admin ? 516 : 396;
  m.panel = panelRect(0, kPanelW, kPanelTop, e + 96, x0);
  m.changeShip = panelRect(24, 253, 190, 238, x0);
  m.loadout = panelRect(265, 494, 190, 238, x0);
  m.pilotLog = panelRect(506, 736, 190, 238, x0);
  m.spectate = panelRect(24, 736, 248, 292, x0);
  m.video = admin ? panelRect(388, 736, 338, 382, x0) : panelRect(24, 736, 338, 382, x0);
  if (admin) {
    m.grant = panelRect(24, 372, 338, 382, x0);
    m.bots = panelRect(24, 372, 398, 442, x0);
    m.reset = panelRect(388, 736, 398, 442, x0);
    m.mode = panelRect(24, 736, 458, 502, x0);
  }
  m.hintY = e + 10;
  m.resume = panelRect(24, 244, e + 28, e + 78, x0);
  m.quit = panelRect(516, 736, e + 28, e + 78, x0);
}

void shipsRects(menuRects& m, size_t hulls) {
  const int x0 = m.x0;
  m.rows = cardRows(hulls);
  const int r = 116 * m.rows;
  m.panel = panelRect(0, kPanelW, kPanelTop, 296 + r, x0);
  m.back = panelRect(24, 736, 228 + r, 278 + r, x0);
  m.descY = 216 + r;
  m.cards.reserve(std::min<size_t>(hulls, 64));
  for (size_t i = 0; i < hulls && i < (1 << 20); i++) {
    const int c = static_cast<int>(i % 4), row = static_cast<int>(i / 4);
    m.cards.push_back({static_cast<int>(i), panelRect(30 + 178 * c, 196 + 178 * c, 198 + 116 * row, 302 + 116 * row, x0)});
  }
}

}  // namespace

menuRects Game::menuLayout() const {
  menuRects m;
  m.x0 = (base::SaturateCast<int>(viewW) - kPanelW) / 2;
  const int x0 = m.x0;
  switch (menuPage) {
    case kPageBots:
    case kPageVideo:
      m.panel = panelRect(0, kPanelW, kPanelTop, 668, x0);
      m.back = panelRect(24, 736, 600, 650, x0);
      break;
    case kPageShips:
      shipsRects(m, cl ? cl->Loadouts().size() : 0);
      break;
    case kPageLog:
      m.panel = panelRect(0, kPanelW, kPanelTop, 690, x0);
      m.back = panelRect(24, 736, 622, 672, x0);
      break;
    case kPageMode:
      m.panel = panelRect(0, kPanelW, kPanelTop, 498, x0);
      m.back = panelRect(24, 224, 434, 480, x0);
      break;
    case kPageItems:
      // The items page lays itself out; the frame only knows its panel's place.
      m.panel = panelRect(0, kPanelW, kPanelTop, 668, x0);
      break;
    default:
      mainRects(m, cl && cl->Admin());
      break;
  }
  return m;
}

const snapshot::Ship* Game::configTarget() {
  if (snap) {
    if (const snapshot::Ship* s = snap->ShipByID(configShipID)) return s;
  }
  if (const snapshot::Ship* s = focusShip()) {
    configShipID = s->ID;
    return s;
  }
  configShipID = playerID;
  return playerShip();
}

bool Game::isLanHost() const { return pump && cl && cl->Hosted(); }

bool Game::ownsHull(const std::string& hull) const { return cl && cl->OwnsHull(hull); }

void Game::equipShip(const std::string& hull) {
  if (eliminated) return;
  protocol::Command c = cmd(detail::CmdEquipShip);
  c.Hull = hull;
  sendCmd(c);
}

void Game::resumeControl() {
  if (eliminated) return;
  // Rejoining re-teams the ship on the server, so it is asked for only when the ship is out of
  // play: a plain hull swap from the menu must not move the player to another team.
  const snapshot::Ship* p = playerShip();
  if (controlledID == 0 || freeCam || (p && p->Benched)) {
    protocol::Command c = cmd(detail::CmdSpectate);
    c.Benched = false;
    sendCmd(c);
  }
  controlledID = focusID = playerID;
  freeCam = false;
  menuOpen = false;
}

void Game::freeSpectate() {
  protocol::Command c = cmd(detail::CmdSpectate);
  c.Benched = true;
  sendCmd(c);
  controlledID = 0;
  focusID = playerID;
  camFreeX = camX + viewW * 0.5;
  camFreeY = camY + viewH * 0.5;
  freeCam = true;
  menuOpen = false;
}

void Game::spectate(const snapshot::Ship& s) {
  protocol::Command c = cmd(detail::CmdSpectate);
  c.Benched = true;
  sendCmd(c);
  controlledID = 0;
  focusID = s.ID;
  freeCam = false;
  menuOpen = false;
}

void Game::updateMenu() {
  // The open menu silences the engine loops, so they fade in from silence after it closes.
  engineVol = abVol = 0;
  if (sfx) {
    sfx->setEngineVol(0);
    sfx->setAfterburnerVol(0);
  }
  const bool admin = cl && cl->Admin();
  if (!prevMenuOpen) menuMsg.clear();  // a menu opened afresh holds no earlier refusal
  if (adminPage(menuPage) && !admin) menuPage = menuFocus = 0;
  if (!confirm && ui::leftJustPressed()) menuClick();

  // The menu keys act on every page, before the page and before a pending confirm.
  if (ui::keyJust({Key::Q})) {
    shouldQuit = true;
    return;
  }
  if (ui::keyJust({Key::S})) {
    if (freeCam) {
      resumeControl();
    } else {
      freeSpectate();
    }
    return;
  }
  if (admin && ui::keyJust({Key::M})) {
    menuPage = kPageMode;
    menuFocus = 0;
    initModeStage();
    return;
  }
  if (cl) {
    const auto& roster = cl->Loadouts();
    const size_t n = std::min<size_t>(8, roster.size());
    for (size_t d = 0; d < n; d++) {
      if (!ui::keyJust({static_cast<Key>(static_cast<int>(Key::D1) + static_cast<int>(d))})) continue;
      const std::string hull = roster[d].HullType;
      if (ownsHull(hull)) {
        equipShip(hull);
        resumeControl();
      } else {
        menuPage = kPageShips;
      }
      return;
    }
  }

  switch (menuPage) {
    case kPageItems: updateItemsMenu(); break;
    case kPageBots: updateBotsMenu(); break;
    case kPageVideo: updateVideoMenu(); break;
    case kPageShips: updateShipsMenu(); break;
    case kPageLog: updateLogMenu(); break;
    case kPageMode: updateModeMenu(); break;
    default: updateMainMenu(); break;
  }
}

void Game::drawMenu(const platform::Image& dst) {
  // The page beneath a pending confirm shows no hover; the dialog lifts the block for itself.
  ui::setDialogOpen(confirm != nullptr);
  ui::fillRect(dst, 0, 0, static_cast<float>(viewW), static_cast<float>(viewH), Color{0, 0, 0, 150});
  drawStatsPanel(dst);
  switch (menuPage) {
    case kPageItems: drawItemsMenu(dst); break;
    case kPageBots: drawBotsMenu(dst); break;
    case kPageVideo: drawVideoMenu(dst); break;
    case kPageShips: drawShipsMenu(dst); break;
    case kPageLog: drawLogMenu(dst); break;
    case kPageMode: drawModeMenu(dst); break;
    default: drawMainMenu(dst); break;
  }
}

}  // namespace render
