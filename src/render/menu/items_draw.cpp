// Drawing of the items page: panel, target line, hull wireframe with region highlights, the
// cards with their leader lines, icons and BUY buttons, the stats column, the description, the
// message line, then the popup, the confirm dialog and the focus ring.
#include <algorithm>

#include "client/client.h"
#include "items/catalog.h"
#include "platform/vector.h"
#include "render/game.h"
#include "render/hud/hud_draw.h"
#include "render/hull_art.h"
#include "render/menu/menu.h"
#include "render/menu/items_page.h"
#include "render/ui.h"
#include "ui/hit.h"
#include "ui/text.h"
#include "ui/widgets.h"

namespace render {

namespace {

// Paints the items page back to front, so whatever comes later covers what came before. One layout
// is taken at the start of the frame and passed to the helpers that need geometry, and the hull
// drawing returns the bounds to which the highlights and leader lines are anchored. Each card
// mixes three sources: the effective loadout for its icon, the client's loadout for its name, and
// the staged picks for the blue name and the BUY button. An open popup or a sell dialog then
// decides which item the stats and description show.
constexpr Color kOutline{140, 146, 184, 255};
constexpr Color kCardLabel{150, 180, 235, 255};
constexpr Color kStagedBlue{120, 210, 235, 255};
constexpr Color kDim{150, 158, 188, 255};

float F(int v) { return static_cast<float>(v); }

}  // namespace

// Marks the part of the hull a card stands for. Armor has no single spot, so the whole wireframe
// is stroked again in gold; other categories get a circle around their anchor inside B, the bounds
// of the wireframe already drawn.
void Game::highlightSlotRegion(const platform::Image& dst, const Rect& B, const std::string& hull,
                               const itemsLayoutRec& L, const itemCard& c) {
  if (c.cat == "Armor") {
    strokeHullWireframe(dst, hull, L.hull, 3, kGold);
    return;
  }
  const int W = B.W(), H = B.H();
  const int px = static_cast<int>(W * c.fx), py = static_cast<int>(H * c.fy);
  // The circle shrinks near an edge to stay inside B. For bounds of 200 x 100 and an anchor at
  // 0.5, 0.1 the centre is 100, 10 and the radius is min(24, 100, 100, 10, 90) = 10. The floor of
  // 4 keeps it visible for an anchor on the edge itself.
  double r = std::min({0.24 * std::min(W, H), static_cast<double>(px), static_cast<double>(W - px),
                       static_cast<double>(py), static_cast<double>(H - py)});
  if (r < 4) r = 4;
  const float cx = F(B.MinX + px), cy = F(B.MinY + py);
  platform::FillCircle(dst, cx, cy, static_cast<float>(r), Color{60, 50, 16, 60}, true);
  platform::StrokeCircle(dst, cx, cy, static_cast<float>(r), 2, kGold, true);
}

void Game::drawItemsMenu(const platform::Image& dst) {
  const itemsLayoutRec L = itemsLayout();
  const int x0 = L.panel.MinX, T = L.panel.MinY;
  fillRect(dst, L.panel, Color{14, 16, 30, 245});
  strokeRect(dst, L.panel, kOutline, 2);
  hud::text(dst, "CONFIGURE ITEMS", x0 + 24, T + 30, Color{220, 230, 255, 255});
  const snapshot::Ship* ship = configTarget();
  // Without a ship to configure only the panel, title, back button and focus ring are drawn;
  // everything below dereferences the ship.
  if (!ship) {
    ui::drawMenuButton(dst, L.back, "<< BACK", false, false);
    drawFocusRing(dst);
    return;
  }
  const snapshot::Ship& s = *ship;
  std::string target = "Configuring " + s.Pilot + "  (" + s.Name + ")";
  if (s.IsBot) target += "   -   bot loadout (free)";
  creditText(dst, target, x0 + 24, T + 52, kGold);
  if (!s.IsBot && !staged.empty()) {
    const int n = static_cast<int>(staged.size());
    const std::string line = n == 1 ? "1 pick staged. Click BUY to confirm."
                                    : std::to_string(n) + " picks staged. Click BUY on each to confirm.";
    // Right-aligned by counting 7 pixels per byte: the 45 bytes of the two-pick line on a panel
    // ending at 1080 start at 1080 - 315 - 24 = 741.
    hud::text(dst, line, L.panel.MaxX - 7 * static_cast<int>(line.size()) - 24, T + 30, kStagedBlue);
  }
  const Rect B = strokeHullWireframe(dst, s.HullType, L.hull, 2, Color{150, 180, 235, 255});
  for (const itemCard& c : L.cards) {
    // Highlights go in before the cards, so a region can never cover a card or its leader line. An
    // open popup keeps its category lit when the mouse has left the card.
    if (hover(c.rect) || c.cat == openDropdown) highlightSlotRegion(dst, B, s.HullType, L, c);
  }

  const loadout::ItemSet eff = effectiveLoadout(s);
  const bool own = s.ID == playerID;
  const int64_t money = cl ? cl->Money() : 0;
  for (const itemCard& c : L.cards) {
    const Rect& r = c.rect;
    const bool active = hover(r) || c.cat == openDropdown;
    auto e = eff.find(c.cat);
    const int64_t idx = e == eff.end() ? -1 : e->second;
    const items::Item* item = nullptr;
    if (itemCatalog && idx >= 0) {
      const auto& list = itemCatalog->Items(c.cat);
      // A loadout can hold an index past the end of the catalog list; item then stays null and the
      // anchor gets the plain gold dot.
      if (idx < static_cast<int64_t>(list.size())) item = &list[static_cast<size_t>(idx)];
    }
    const int ax = B.MinX + static_cast<int>(B.W() * c.fx), ay = B.MinY + static_cast<int>(B.H() * c.fy);
    // The leader line starts at the card edge facing the hull: the right edge in the left column,
    // the left edge in the right one.
    const int lx = c.side < 1 ? r.MaxX : r.MinX, ly = (r.MinY + r.MaxY) / 2;
    platform::StrokeLine(dst, F(lx), F(ly), F(ax), F(ay), 1, active ? kGold : Color{90, 100, 150, 255}, true);
    if (item && item->Signature) {
      platform::FillCircle(dst, F(ax), F(ay), 5.5f, Color{190, 110, 235, 255}, true);
    } else {
      platform::FillCircle(dst, F(ax), F(ay), 4, kGold, true);
    }
    fillRect(dst, r, active ? Color{40, 46, 78, 245} : Color{26, 30, 52, 245});
    strokeRect(dst, r, active ? kGold : kOutline, 1.5f);
    if (auto f = slotFlash.find(c.cat); f != slotFlash.end() && f->second > 0) {
      // Full strength while at least 0.5 is left on the flash, then a linear fade. At 0.25 v is
      // 0.5, and all four channels scale together to 60, 107, 75, 127.
      const double v = std::min(f->second, 0.5) * 2;
      auto ch = [v](int k) { return static_cast<uint8_t>(static_cast<int>(k * v)); };
      strokeRect(dst, ui::grow(r, 1), Color{ch(120), ch(215), ch(150), ch(255)}, 2.5f);
    }
    const float sx = F(r.MinX + 30), sy = F(r.MinY + 30);
    platform::FillCircle(dst, sx, sy, 22, Color{18, 22, 38, 255}, true);
    if (idx >= 0) {
      platform::StrokeCircle(dst, sx, sy, 22, 2.5f, iconAccent(c.cat, idx), true);
      drawItemIcon(dst, c.cat, idx, 40, r.MinX + 30, r.MinY + 30);
    } else {
      platform::StrokeCircle(dst, sx, sy, 22, 1.5f, kOutline, true);
    }
    hud::text(dst, c.label, r.MinX + 58, r.MinY + 20, kCardLabel);
    std::string name;
    Color nameCol{210, 216, 238, 255};
    const loadout::ItemSet* cur = cl ? cl->LoadoutFor(s.ID) : nullptr;
    // Without a loadout ce belongs to no container, so the test below must check cur before it
    // compares ce.
    auto ce = cur ? cur->find(c.cat) : loadout::ItemSet::const_iterator{};
    if (!cur || ce == cur->end() || ce->second < 0) {
      name = "(empty)";
    } else if (cl) {
      name = cl->EquippedName(s.ID, c.cat);
    }
    // Staged picks belong to the own ship. Some may be left over when a bot is configured, and
    // without this check they would rename the bot's cards.
    if (own) {
      if (auto st = staged.find(c.cat); st != staged.end() && itemCatalog) {
        const auto& list = itemCatalog->Items(c.cat);
        name = st->second >= 0 && st->second < static_cast<int64_t>(list.size())
                   ? list[static_cast<size_t>(st->second)].Name
                   : "";
        nameCol = kStagedBlue;
      }
    }
    hud::text(dst, trunc(name, 12), r.MinX + 58, r.MinY + 44, nameCol);
    if (cardHasAction(s, c.cat)) {
      const Rect b = cardActionRect(c);
      // staged.at throws on a missing key, so cardHasAction may return true only for a category
      // that has a staged pick.
      const int64_t cost = netCost(s, c.cat, staged.at(c.cat));
      // A trade-in can make the cost negative, a refund, which passes even with 0 credits.
      const bool ok = money >= cost;
      Color fill = ok ? Color{30, 52, 36, 255} : Color{52, 32, 32, 255};
      const Color line = ok ? Color{120, 215, 130, 255} : Color{225, 130, 130, 255};
      if (hover(b)) fill = ui::lighten(fill, 0.35);
      fillRect(dst, b, fill);
      strokeRect(dst, b, line, 1);
      creditText(dst, "BUY " + cr(cost), b.MinX + 8, b.MinY + 15, line);
    }
  }

  // What the stats column and the description look at.
  std::string pcat;
  int64_t pidx = -1;
  std::optional<itemPopupGeom> pop;
  if (!openDropdown.empty()) pop = itemPopupRects(openDropdown, L, s);
  // A sell dialog takes precedence over the popup rows beneath it, so moving the mouse across them
  // does not change the stats. The index stays -1 here.
  if (confirm && confirm->sell) {
    pcat = confirm->cat;
  } else if (pop) {
    for (size_t k = 0; k < pop->rows.size(); k++) {
      if (!hover(pop->rows[k])) continue;
      pcat = openDropdown;
      pidx = pop->idx[k];
      break;
    }
  }
  drawItemStats(dst, s, L.statsX, L.statsY, pcat, pidx);
  std::string dcat = pcat;
  int64_t didx = pidx;
  // With no item row under the mouse, the description falls back to what the open category holds
  // in the effective loadout. With neither popup nor sell dialog dcat stays empty and no
  // description is drawn.
  if (didx < 0 && pop) {
    dcat = openDropdown;
    if (auto e = eff.find(dcat); e != eff.end()) didx = e->second;
  }
  if (itemCatalog && !dcat.empty() && didx >= 0) {
    const auto& list = itemCatalog->Items(dcat);
    if (didx < static_cast<int64_t>(list.size())) {
      const items::Item& it = list[static_cast<size_t>(didx)];
      const std::string& text = it.LongDesc.empty() ? it.Desc : it.LongDesc;
      if (!text.empty()) {
        hud::text(dst, it.Name, x0 + 548, T + 20, kGold);
        const std::vector<std::string> lines = ui::wrapLines(text, 46);
        // Three lines at most: with the panel top at 70 they sit at 108, 123 and 138, just above
        // the stats column at 150.
        for (size_t k = 0; k < lines.size() && k < 3; k++) {
          hud::text(dst, lines[k], x0 + 548, T + 38 + 15 * static_cast<int>(k), kDim);
        }
      }
    }
  }

  ui::drawMenuButton(dst, L.back, "<< BACK", false, false);
  // An open popup suppresses the message here; the own ship then shows the legend and a bot shows
  // nothing.
  if (!itemMsg.empty() && openDropdown.empty()) {
    hud::text(dst, itemMsg, L.back.MaxX + 20, L.back.MinY + 28, Color{235, 110, 110, 255});
  } else if (!s.IsBot) {
    hud::text(dst, "> equipped    + staged    SIG one per ship", L.back.MaxX + 20, L.back.MinY + 28, kDim);
  }
  // Popup, dialog and focus ring come last, in this order, because a sell dialog can open while
  // the popup stays up.
  if (pop) drawItemPopup(dst, openDropdown, s, L);
  if (confirm) drawConfirmDialog(dst, L.panel);
  drawFocusRing(dst);
}

}  // namespace render
