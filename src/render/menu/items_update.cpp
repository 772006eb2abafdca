// Input of the items page: the confirm dialog, the open popup, or the cards and the back button.
#include "client/client.h"
#include "items/catalog.h"
#include "render/game.h"
#include "render/menu/menu.h"
#include "render/menu/items_page.h"
#include "render/update_util.h"
#include "ui/hit.h"
#include "ui/input.h"

namespace render {

namespace {
// Turns one update of input on the items page into page state and commands. updateItemsMenu lists
// the rectangles of the layer that is up (dialog, popup or cards) with an action for each, and
// runs at most one mouse action per update. The layers share confirm, openDropdown, staged and
// itemMsg: staged maps a slot's category to the picked index, cardAction turns that pick into a
// confirm dialog, and confirmItemAction carries the dialog out and clears all four for that slot.
inline constexpr protocol::CmdKind CmdSellItem = 4;
}  // namespace

bool Game::cardHasAction(const snapshot::Ship& ship, const std::string& cat) const {
  return !ship.IsBot && staged.contains(cat);
}

// Gives 0 without a client, which would pass as free, so cardAction and confirmItemAction both
// test cl before they compare it with the balance.
int64_t Game::netCost(const snapshot::Ship& ship, const std::string& cat, int64_t idx) const {
  return cl ? cl->NetCost(ship.ID, cat, idx) : 0;
}

void Game::sellItem(const snapshot::Ship& ship, const std::string& cat) {
  protocol::Command c = detail::cmd(CmdSellItem);
  c.ShipID = ship.ID;
  c.Cat = cat;
  sendCmd(c);
}

void Game::flashSlot(const std::string& cat) { slotFlash[cat] = 0.5; }

// Picks that were staged but not bought are dropped here, so they do not come back when the page
// is opened again.
void Game::leaveItems() {
  menuPage = 0;
  menuFocus = 0;
  openDropdown.clear();
  itemMsg.clear();
  confirm.reset();
  staged.clear();
}

// Buys nothing itself: it only opens the dialog, and does nothing when the slot has no staged
// pick.
void Game::cardAction(const snapshot::Ship& ship, const std::string& cat) {
  auto it = staged.find(cat);
  if (it == staged.end()) return;
  const int64_t idx = it->second;
  // A balance equal to the cost is enough: 500 credits pay for a net cost of 500, 499 do not.
  if (!cl || cl->Money() < netCost(ship, cat, idx)) {
    itemMsg = kNoCredits;
    return;
  }
  auto c = std::make_shared<confirmAction>();
  c->cat = cat;
  c->idx = idx;
  if (itemCatalog) {
    const auto& list = itemCatalog->Items(cat);
    // The range is checked before the cast, as -1 would become a huge size_t. The dialog still
    // opens for such an index, with its name left empty.
    if (idx >= 0 && idx < static_cast<int64_t>(list.size())) c->name = list[static_cast<size_t>(idx)].Name;
  }
  confirm = std::move(c);
}

void Game::confirmItemAction(const snapshot::Ship& ship) {
  if (!confirm) return;
  // A copy, so that a stays usable after confirm is reset.
  const confirmAction a = *confirm;
  if (a.reset || !a.ship.empty()) return;  // another page's dialog: not this page's to run
  if (a.sell) {
    sellItem(ship, a.cat);
    if (sfx) playUI(sfx->menuExit, 0.6);
  } else {
    // Checked again because the balance can change while the dialog is open. Past this line cl is
    // not null, which the SignatureBlock call relies on.
    if (!cl || cl->Money() < netCost(ship, a.cat, a.idx)) return;  // the dialog stays
    if (!buyItem(ship.ID, a.cat, a.idx)) {
      // Refused here (a second Signature item): say so, and keep the pick staged.
      const loadout::SigBlock b = cl->SignatureBlock(ship.ID, a.cat, a.idx);
      itemMsg = b.Blocked ? signatureRefusal(b.Blocker) : kNoCredits;
      confirm.reset();
      return;
    }
    if (sfx) playUI(sfx->purchase, 0.7);
  }
  flashSlot(a.cat);
  staged.erase(a.cat);
  confirm.reset();
  openDropdown.clear();
  itemMsg.clear();
}

void Game::updateItemsMenu() {
  const itemsLayoutRec L = itemsLayout();
  const snapshot::Ship* ship = configTarget();
  std::vector<ui::focusItem> list;
  if (!ship) {
    // Nothing to configure (the own ship is not in the snapshot yet): only the way back works.
    list.push_back({L.back, [this] { leaveItems(); }});
  } else if (confirm) {
    const confirmBox d = confirmRects(L.panel);
    list.push_back({d.left, [this, ship] { confirmItemAction(*ship); }});
    list.push_back({d.right, [this] { confirm.reset(); }});
  } else if (!openDropdown.empty()) {
    // The actions capture this copy, not openDropdown, which is cleared when the popup closes.
    const std::string cat = openDropdown;
    const itemPopupGeom g = itemPopupRects(cat, L, *ship);
    for (size_t k = 0; k < g.rows.size(); k++) {
      // A row's position is not its item index, so the index is looked up in g.idx, which runs
      // parallel to g.rows.
      const int64_t idx = g.idx[k];
      list.push_back({g.rows[k], [this, ship, cat, idx] { pickPopupItem(*ship, cat, idx); }});
    }
    if (slotOccupied(ship->ID, cat)) list.push_back({g.sell, [this, ship, cat] { popupSell(*ship, cat); }});
    if (navKeys(list)) return;
    for (const ui::focusItem& f : list) {
      if (ui::clicked(f.rect)) {
        f.doAction();
        return;
      }
    }
    // Tested after the rows and the sell button, so that a click on one of those has already
    // returned.
    if (ui::leftJustPressed() && !ui::contains(g.popup, ui::cursorX(), ui::cursorY())) {
      openDropdown.clear();
      itemMsg.clear();
    }
    return;
  } else {
    for (const itemCard& c : L.cards) {
      const std::string cat = c.cat;
      // Pushed before the card itself: the click loop stops at the first match, so where the two
      // overlap the action wins over opening the popup.
      if (cardHasAction(*ship, cat)) list.push_back({cardActionRect(c), [this, ship, cat] { cardAction(*ship, cat); }});
      list.push_back({c.rect, [this, cat] {
                        openDropdown = cat;
                        itemMsg.clear();
                      }});
    }
    list.push_back({L.back, [this] { leaveItems(); }});
  }
  if (navKeys(list)) return;
  for (const ui::focusItem& f : list) {
    if (ui::clicked(f.rect)) {
      f.doAction();
      // The action may have changed the state this list was built from, so no further entry is
      // tried.
      return;
    }
  }
}

}  // namespace render
