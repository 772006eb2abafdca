// The item popup's actions: a row stages a pick (or equips a bot at once); the button sells the
// equipped item (or clears a bot's slot at once).
#include "client/client.h"
#include "items/catalog.h"
#include "render/game.h"
#include "render/menu/menu.h"
#include "render/menu/items_page.h"

namespace render {

void Game::pickPopupItem(const snapshot::Ship& ship, const std::string& cat, int64_t idx) {
  if (idx >= 0 && cl) {
    const loadout::SigBlock b = cl->SignatureBlock(ship.ID, cat, idx);
    if (b.Blocked) {
      itemMsg = signatureRefusal(b.Blocker);
      return;
    }
  }
  if (ship.IsBot) {
    buyItem(ship.ID, cat, idx);
    menuClick();
    flashSlot(cat);
    openDropdown.clear();
    itemMsg.clear();
    return;
  }
  const loadout::ItemSet* set = cl ? cl->LoadoutFor(ship.ID) : nullptr;
  auto eq = set ? set->find(cat) : loadout::ItemSet::const_iterator{};
  const bool isEquipped = set && eq != set->end() && eq->second == idx;
  auto st = staged.find(cat);
  const bool isStaged = st != staged.end() && st->second == idx;
  if (idx < 0 || isEquipped || isStaged) {
    staged.erase(cat);
  } else {
    staged[cat] = idx;
  }
  openDropdown.clear();
  itemMsg.clear();
}

void Game::popupSell(const snapshot::Ship& ship, const std::string& cat) {
  const loadout::ItemSet* set = cl ? cl->LoadoutFor(ship.ID) : nullptr;
  auto eq = set ? set->find(cat) : loadout::ItemSet::const_iterator{};
  if (!set || eq == set->end()) return;
  if (ship.IsBot) {
    sellItem(ship, cat);
    menuClick();
    flashSlot(cat);
    openDropdown.clear();
    return;
  }
  auto c = std::make_shared<confirmAction>();
  c->sell = true;
  c->cat = cat;
  c->idx = eq->second;
  // The equipped index comes from the server: checked against the catalog before its name is read.
  if (itemCatalog) {
    const auto& list = itemCatalog->Items(cat);
    if (c->idx >= 0 && c->idx < static_cast<int64_t>(list.size())) c->name = list[static_cast<size_t>(c->idx)].Name;
  }
  c->price = cl->SellValue(cat, c->idx);
  confirm = std::move(c);
}

}  // namespace render
