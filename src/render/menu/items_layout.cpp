// Geometry of the items page and its popup.
#include <algorithm>

#include "base/numconv.h"
#include "client/client.h"
#include "items/catalog.h"
#include "loadout/views.h"
#include "render/game.h"
#include "render/menu/items_page.h"

namespace render {

namespace {

// Computes the page's rectangles from the view size and the catalog, storing nothing, so drawing
// and hit tests agree as long as both ask again after a change. The card table is walked in order
// and each category with items takes the next free row of its column; the fuller column then sets
// the hull, panel and back button. The popup is built from such a layout, centred on its hull.
struct cardSpec {
  const char* cat;
  const char* label;
  int side;
  double fx, fy;
};
// Keyboard and drawing order.
constexpr cardSpec kCards[] = {
    {"Gun", "GUN", -1, 0.5, 0.1},         {"Power", "REACTOR", -1, 0.5, 0.46},
    {"Bomb", "BOMB", -1, 0.5, 0.74},      {"Equipment", "EQUIPMENT", 1, 0.5, 0.28},
    {"Armor", "ARMOR", 1, 0.78, 0.52},    {"Engine", "ENGINE", 1, 0.5, 0.92},
};

}  // namespace

Rect canonRect(int x0, int y0, int x1, int y1) {
  return Rect{std::min(x0, x1), std::min(y0, y1), std::max(x0, x1), std::max(y0, y1)};
}

Rect cardActionRect(const itemCard& c) {
  return canonRect(c.rect.MinX + 8, c.rect.MaxY - 26, c.rect.MaxX - 8, c.rect.MaxY - 6);
}

int64_t catalogShipID(const std::string& hull) { return loadout::ShipID(hull); }

std::string signatureRefusal(const std::string& blocker) {
  return "Signature slot already in use by " + blocker + ".";
}

itemsLayoutRec Game::itemsLayout() const {
  itemsLayoutRec L;
  const int x0 = (base::SaturateCast<int>(viewW) - 880) / 2;
  int counts[2] = {0, 0};
  for (const cardSpec& c : kCards) {
    // A category without items takes no row, so the cards after it in the same column move up.
    if (!itemCatalog || itemCatalog->Items(c.cat).empty()) continue;
    const int col = c.side < 1 ? 0 : 1;
    const int k = counts[col]++;
    const int left = col == 0 ? x0 + 24 : x0 + 370;
    L.cards.push_back(itemCard{c.cat, c.label, canonRect(left, 158 + 100 * k, left + 150, 244 + 100 * k), c.fx, c.fy,
                               c.side});
  }
  const int rows = std::max(counts[0], counts[1]);
  // Only the panel yields to a short screen: a height of 600 ends it at 592, while the cards and
  // the back button keep their places.
  L.panel = canonRect(x0, 70, x0 + 880, std::min(base::SaturateCast<int>(viewH) - 8, std::max(706, 224 + 100 * rows)));
  // With three rows the bottom is 444, level with the last card. With none it would be 144, above
  // the top, and canonRect swaps the two.
  L.hull = canonRect(x0 + 190, 158, x0 + 354, 144 + 100 * rows);
  L.statsX = x0 + 548;
  L.statsY = 150;
  L.back = canonRect(x0 + 24, 160 + 100 * rows, x0 + 224, 206 + 100 * rows);
  return L;
}

bool Game::slotOccupied(uint64_t ship, const std::string& cat) const {
  const loadout::ItemSet* set = cl ? cl->LoadoutFor(ship) : nullptr;
  return set && set->contains(cat);
}

itemPopupGeom Game::itemPopupRects(const std::string& cat, const itemsLayoutRec& L, const snapshot::Ship& ship) const {
  itemPopupGeom g;
  // Only an own slot with nothing in it gets the -1 row.
  if (!ship.IsBot && !slotOccupied(ship.ID, cat)) g.idx.push_back(-1);
  if (itemCatalog) {
    for (int64_t i : itemCatalog->AllowedIndices(cat, catalogShipID(ship.HullType))) g.idx.push_back(i);
  }
  const int n = static_cast<int>(g.idx.size());
  const int cx = (L.hull.MinX + L.hull.MaxX) / 2, cy = (L.hull.MinY + L.hull.MaxY) / 2;
  // The height is 22 per entry plus 94. Two entries around a hull centre of 301 give 232 to 370.
  int top = cy - (11 * n + 47), bottom = cy + (11 * n + 47);
  if (top < L.panel.MinY + 8) {
    // Shift bottom first, while top still holds the old value; the popup then keeps its height.
    bottom += L.panel.MinY + 8 - top;
    top = L.panel.MinY + 8;
  }
  g.popup = canonRect(cx - 140, top, cx + 140, bottom);
  for (int k = 0; k < n; k++) g.rows.push_back(canonRect(cx - 132, top + 32 + 22 * k, cx + 132, top + 52 + 22 * k));
  g.sell = canonRect(cx - 132, bottom - 50, cx + 132, bottom - 28);
  return g;
}

}  // namespace render
