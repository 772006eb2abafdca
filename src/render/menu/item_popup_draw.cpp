// Drawing of the item popup: the category's rows with marks, prices and SIG, the sell or clear
// button, and the bottom line (message, tip of the hovered row, or a hint).
#include "client/client.h"
#include "items/catalog.h"
#include "render/game.h"
#include "render/hud/hud_draw.h"
#include "render/menu/items_page.h"
#include "render/ui.h"
#include "ui/hit.h"

namespace render {

namespace {
constexpr Color kYellow{255, 225, 90, 255};
constexpr Color kOrange{235, 150, 110, 255};
constexpr Color kGreenFill{52, 120, 96, 255};
constexpr Color kHoverFill{62, 72, 98, 255};
}  // namespace

// Row k of the popup is g.rows[k], and g.idx[k] is its catalog index, negative for the row that
// empties the slot. The panel is filled first because the rows, button and bottom line are painted
// over it. The row loop also picks the tip, so the bottom line has to come after it.
void Game::drawItemPopup(const platform::Image& dst, const std::string& cat, const snapshot::Ship& ship,
                         const itemsLayoutRec& L) {
  const itemPopupGeom g = itemPopupRects(cat, L, ship);
  fillRect(dst, g.popup, Color{18, 22, 40, 252});
  strokeRect(dst, g.popup, kYellow, 2);
  hud::text(dst, cat, g.popup.MinX + 10, g.popup.MinY + 20, kYellow);

  const loadout::ItemSet* set = cl ? cl->LoadoutFor(ship.ID) : nullptr;
  // Without a set, eq is a blank iterator that must not be compared or read. occupied tests set
  // first, and the later reads of eq all stand behind occupied.
  auto eq = set ? set->find(cat) : loadout::ItemSet::const_iterator{};
  const bool occupied = set && eq != set->end();
  auto st = staged.find(cat);
  const bool hasStaged = st != staged.end();
  const std::vector<items::Item>* list = itemCatalog ? &itemCatalog->Items(cat) : nullptr;
  std::string tip;
  for (size_t k = 0; k < g.rows.size(); k++) {
    const Rect& r = g.rows[k];
    const int64_t idx = g.idx[k];
    const bool hov = hover(r);
    if (idx < 0) {
      // A staged pick takes the highlight off this row even though nothing is equipped yet.
      const bool current = !occupied && !hasStaged;
      if (current) {
        fillRect(dst, r, kGreenFill);
      } else if (hov) {
        fillRect(dst, r, kHoverFill);
      }
      hud::text(dst, std::string(current ? "> " : "  ") + "(empty)", r.MinX + 6, r.MinY + 15, Color{180, 186, 210, 255});
      if (hov) tip = "Leave this slot empty.";
      continue;
    }
    // idx is not negative here, so the cast cannot wrap. An index past the list, or no catalog,
    // leaves a row without name, SIG or tip.
    const items::Item* it =
        list && idx < static_cast<int64_t>(list->size()) ? &(*list)[static_cast<size_t>(idx)] : nullptr;
    const bool equipped = occupied && eq->second == idx;
    const bool isStaged = hasStaged && st->second == idx;
    // One fill per row: equipped wins over staged, staged over hover. The mark below follows the
    // same order.
    if (equipped) {
      fillRect(dst, r, kGreenFill);
    } else if (isStaged) {
      fillRect(dst, r, Color{30, 70, 96, 255});
    } else if (hov) {
      fillRect(dst, r, kHoverFill);
    }
    // Blocking only changes the colour of the name; the refusal itself happens in pickPopupItem.
    const bool blocked = cl && cl->SignatureBlock(ship.ID, cat, idx).Blocked;
    const std::string mark = equipped ? "> " : isStaged ? "+ " : "  ";
    hud::text(dst, mark + trunc(it ? it->Name : "", 20), r.MinX + 6, r.MinY + 15,
        blocked ? Color{200, 130, 130, 255} : Color{235, 238, 248, 255});
    // R is the right edge for SIG. A price label 40 wide starts at MaxX - 46 and moves R to MaxX -
    // 56, so SIG starts at MaxX - 77. Bots show no price, and SIG starts at MaxX - 27.
    int R = r.MaxX - 6;
    if (!ship.IsBot) {
      const int64_t price = cl ? cl->ItemPrice(cat, idx) : 0;
      const std::string label = price <= 0 ? "free" : cr(price);
      const int w = creditWidth(label);
      creditText(dst, label, r.MaxX - w - 6, r.MinY + 15, Color{225, 230, 245, 255});
      R = r.MaxX - w - 16;
    }
    if (it && it->Signature) hud::text(dst, "SIG", R - 21, r.MinY + 15, Color{195, 135, 235, 255});
    if (hov && it) tip = it->Signature ? "Signature item. Only one per ship." : it->Desc;
  }

  // The button follows the equipped item, not a staged one, just as popupSell returns early on an
  // empty slot.
  if (occupied) {
    const std::string label = ship.IsBot ? "CLEAR (free)" : "SELL " + cr(cl ? cl->SellValue(cat, eq->second) : 0);
    fillRect(dst, g.sell, hover(g.sell) ? Color{123, 110, 110, 255} : Color{52, 32, 32, 255});
    strokeRect(dst, g.sell, Color{225, 110, 110, 255}, 1);
    creditText(dst, label, g.sell.MinX + 10, g.sell.MinY + 15, Color{225, 110, 110, 255});
  }

  // A message hides the tip, and a tip hides the hint. An item with an empty description leaves
  // tip empty, so its row shows the hint.
  std::string bottom;
  Color col = kOrange;
  if (!itemMsg.empty()) {
    bottom = itemMsg;
  } else if (!tip.empty()) {
    bottom = tip;
    col = Color{150, 205, 235, 255};
  } else if (ship.IsBot) {
    bottom = "Click to equip.";
  } else if (hasStaged) {
    bottom = "Click the + / current item to unstage.";
  } else {
    bottom = "Click an item to stage it.";
  }
  hud::text(dst, trunc(bottom, 40), g.popup.MinX + 10, g.popup.MaxY - 12, col);
}

}  // namespace render
