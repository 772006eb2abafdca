// The menu's main page "PAUSED": where the player changes ship, loadout and log, spectates,
// configures, and (admins) grants test credits, manages bots, resets and picks the game mode.
#include <string>
#include <vector>

#include "base/format.h"
#include "client/client.h"
#include "render/game.h"
#include "render/hud/hud_draw.h"
#include "render/menu/menu.h"
#include "render/update_util.h"
#include "ui/credit.h"
#include "ui/draw.h"
#include "ui/hit.h"
#include "ui/kit.h"
#include "ui/widgets.h"

namespace render {

namespace {

constexpr Color kFlyingColor{160, 168, 196, 255};
constexpr Color kHintColor{120, 128, 150, 255};

}  // namespace

// Builds the list of buttons afresh on each call, pairing the rectangle drawMainMenu also uses
// with an action, then offers the list first to the keyboard and after that to the mouse.
void Game::updateMainMenu() {
  // A pending reset takes the whole update, so the buttons underneath do nothing until it is
  // settled. A hull or item confirmation has neither flag set and passes on to the code below.
  if (confirm && (confirm->hostReset || confirm->reset)) {
    updateResetConfirm();
    return;
  }
  const menuRects l = menuLayout();
  // There may be no client at all, which counts as not being an admin.
  const bool admin = cl && cl->Admin();
  std::vector<ui::focusItem> items;
  // Five buttons for everyone, four for admins, then resume and quit: eleven at most.
  items.reserve(11);
  items.push_back({l.changeShip, [this] { menuPage = kPageShips, menuFocus = 0; }});
  items.push_back({l.loadout, [this] {
                     // The loadout page starts on the player's own ship, with the open dropdown,
                     // message, pending confirmation and staged changes of an earlier visit
                     // dropped.
                     configShipID = playerID;
                     menuPage = kPageItems, menuFocus = 0;
                     openDropdown.clear();
                     itemMsg.clear();
                     confirm.reset();
                     staged.clear();
                   }});
  items.push_back({l.pilotLog, [this] { menuPage = kPageLog, menuFocus = 0; }});
  items.push_back({l.spectate, [this] {
                     menuClick();
                     if (freeCam) {
                       resumeControl();
                     } else {
                       freeSpectate();
                     }
                   }});
  items.push_back({l.video, [this] { menuPage = kPageVideo, menuFocus = 0; }});
  // Without admin rights these four never enter the list, so neither a key nor a click can reach
  // them here.
  if (admin) {
    items.push_back({l.grant, [this] { sendCmd(detail::cmd(detail::CmdTestGrant)); }});
    items.push_back({l.bots, [this] {
                       menuPage = kPageBots, menuFocus = 0;
                       pilotScroll = 0;
                     }});
    items.push_back({l.reset, [this] {
                       // A fresh record replaces whatever was pending. The hostReset flag picks
                       // the LAN host's three-button dialog and is set only along with reset.
                       confirm = std::make_shared<confirmAction>();
                       confirm->reset = true;
                       confirm->hostReset = isLanHost();
                     }});
    items.push_back({l.mode, [this] {
                       menuPage = kPageMode, menuFocus = 0;
                       initModeStage();
                     }});
  }
  items.push_back({l.resume, [this] { menuOpen = false; }});
  items.push_back({l.quit, [this] { shouldQuit = true; }});
  // Any press says afresh what it did: a refusal's words go with the next one.
  for (ui::focusItem& it : items) {
    // The old action is moved into the new lambda before doAction is overwritten. Clearing menuMsg
    // must come before act(), or a message set by the action itself would be lost.
    it.doAction = [this, act = std::move(it.doAction)] {
      menuMsg.clear();
      act();
    };
  }
  if (navKeys(items)) return;
  // Returning after the first hit keeps one click to one action, even if that action changed the
  // page.
  for (const ui::focusItem& it : items) {
    if (ui::clicked(it.rect)) {
      it.doAction();
      return;
    }
  }
}

void Game::drawMainMenu(const platform::Image& dst) {
  const menuRects l = menuLayout();
  const bool admin = cl && cl->Admin();
  const int tx = l.x0 + 24;
  ui::fillRect(dst, l.panel, kPanelFill);
  ui::strokeRect(dst, l.panel, kPanelOutline, 2);
  hud::text(dst, "PAUSED", tx, 140, kTitleColor);
  // Before the first snapshot (a remote join) the own ship is not known yet.
  const snapshot::Ship* p = playerShip();
  // A dash stands in while the ship is unknown.
  hud::text(dst, "Flying: " + (p ? p->Name : std::string("-")), tx, 160, kFlyingColor);
  hud::text(dst, "PLAYER", tx, 180, kHeadingColor);
  ui::drawMenuButton(dst, l.changeShip, "CHANGE SHIP >>", false, false);
  ui::drawMenuButton(dst, l.loadout, "LOADOUT >>", false, false);
  ui::drawMenuButton(dst, l.pilotLog, "PILOT'S LOG", false, false);
  ui::drawMenuButton(dst, l.spectate, freeCam ? "RETURN TO YOUR SHIP" : "SPECTATE - free fly-around camera", freeCam,
                     false);
  hud::text(dst, "CONFIGURE", tx, 328, kHeadingColor);
  if (admin && !menuMsg.empty()) hud::text(dst, menuMsg, l.grant.MinX + 110, 328, kRefusedColor);
  ui::drawMenuButton(dst, l.video, "VIDEO & DISPLAY", false, false);
  if (admin) {
    // The admin flag already implies that cl is set, so it is not tested again.
    ui::drawMenuButton(dst, l.grant, "GIVE " + ui::cr(cl->Rules().Economy.TestGrant) + " (TEST)", false, false);
    ui::drawMenuButton(dst, l.bots, base::Sprintf("MANAGE BOTS  (%d)", botCount()), false, false);
    ui::drawDangerButton(dst, l.reset, "RESET ALL PROGRESS");
    // A missing snapshot and an unnamed mode both read as free-for-all.
    const std::string mode = snap && !snap->Mode.Name.empty() ? snap->Mode.Name : "FREE-FOR-ALL";
    ui::drawMenuButton(dst, l.mode, "GAME MODE:  " + mode, false, false);
  }
  if (!hideHints) {
    hud::text(dst,
              admin ? "ESC resume   |   S spectate   |   M game mode   |   Q quit   |   1-8 quick ship swap"
                    : "ESC resume   |   S spectate   |   Q quit   |   1-8 quick ship swap",
              tx, l.hintY, kHintColor);
  }
  ui::drawMenuButton(dst, l.resume, "RESUME (ESC)", false, false);
  ui::drawMenuButton(dst, l.quit, "QUIT (Q)", false, false);
  // The focus ring and the dialog come last so that they lie over the buttons.
  drawFocusRing(dst);
  if (confirm && confirm->reset) drawConfirmDialog(dst, l.panel);
}

}  // namespace render
