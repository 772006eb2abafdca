// The ships page: one card per hull of the arena's roster. An owned hull is equipped at once and
// play resumes; any other opens a buy confirmation, and a confirmed purchase is equipped at once.
#include <string>
#include <vector>

#include "base/format.h"
#include "client/client.h"
#include "platform/image.h"
#include "render/colors.h"
#include "render/game.h"
#include "render/hud/hud_draw.h"
#include "render/hull_art.h"
#include "render/menu/menu.h"
#include "ui/credit.h"
#include "ui/draw.h"
#include "ui/hit.h"
#include "ui/kit.h"
#include "ui/widgets.h"

namespace render {

namespace {

constexpr Color kCardCurrent{52, 120, 96, 245};
constexpr Color kCardHover{60, 68, 92, 245};
constexpr Color kCardOwned{40, 44, 60, 235};
constexpr Color kCardPlain{32, 30, 44, 235};
constexpr Color kCardText{225, 230, 245, 255};
constexpr Color kOwnedText{120, 215, 130, 255};
constexpr Color kNumberText{150, 158, 188, 255};
constexpr Color kBlurbText{180, 188, 214, 255};

}  // namespace

// Linear search by exact key. The returned view points at string literals in a static table, so it
// stays valid after the call. An unknown or empty hull gives an empty view, which drawShipsMenu
// takes as no line to draw.
std::string_view hullBlurb(std::string_view hull) {
  struct entry {
    std::string_view key, text;
  };
  static constexpr entry kBlurbs[] = {
      {"warbird", "All-round gunship - balanced speed, armor and firepower."},
      {"javelin", "Fast, nimble interceptor - quick acceleration, lighter hull."},
      {"leviathan", "Heavy tank/bomber - slow but soaks damage and hits hard."},
      {"spider", "Nimble light hull - fast and agile, low on armor."},
      {"terrier", "Compact support fighter - quick to respawn and reposition."},
      {"weasel", "Fastest cruise, fragile - a hit-and-run cloaking scout."},
      {"lancaster", "Slow heavy bomber - the biggest energy tank in the fleet."},
      {"shark", "Agile defensive hull - built for mining and zone control."},
  };
  for (const entry& e : kBlurbs) {
    if (e.key == hull) return e.text;
  }
  return {};
}

// Rebuilds the list of clickable items on each call: the two dialog buttons while a purchase is
// being confirmed, otherwise the cards and the back button. Cards under an open dialog are
// therefore out of reach of both keyboard and mouse.
void Game::updateShipsMenu() {
  const menuRects l = menuLayout();
  if (!cl) return;
  const auto& roster = cl->Loadouts();
  std::vector<ui::focusItem> items;
  if (confirm && !confirm->ship.empty()) {
    const confirmBox g = confirmRects(l.panel);
    items.push_back({g.left, [this] {
                       // A copy, so the hull's name outlives whatever happens to confirm during
                       // the calls below.
                       const std::string hull = confirm->ship;
                       if (!buyShip(hull)) return;  // too few credits: the dialog stays, dimmed
                       if (sfx) playUI(sfx->purchase, 0.7);
                       // The equip leaves after the purchase, so the arena finds the hull owned.
                       if (cl->LoadoutByHull(hull).second) {
                         equipShip(hull);
                         resumeControl();
                       }
                       confirm.reset();
                     }});
    items.push_back({g.right, [this] { confirm.reset(); }});
  } else {
    items.reserve(l.cards.size() + 1);
    for (const changeBtn& b : l.cards) {
      // b.idx is used unchecked, so menuLayout's cards must match the current roster.
      const loadout::Loadout& lo = roster[static_cast<size_t>(b.idx)];
      items.push_back({b.rect, [this, hull = lo.HullType, name = lo.Name] {
                         if (ownsHull(hull)) {
                           equipShip(hull);
                           resumeControl();
                           return;
                         }
                         // No credit check here: the dialog shows whether it is affordable.
                         auto c = std::make_shared<confirmAction>();
                         c->ship = hull;
                         c->name = name;
                         // Read once, when the dialog opens. buyShip later gets only the hull, not
                         // this price.
                         c->price = cl->ShipPrice(hull);
                         confirm = std::move(c);
                       }});
    }
    items.push_back({l.back, [this] { menuPage = kPageMain, menuFocus = 0; }});
  }
  // Keys go first, and a handled one ends the update, so Enter and a click arriving together
  // cannot both act.
  if (navKeys(items)) return;
  for (const ui::focusItem& it : items) {
    if (ui::clicked(it.rect)) {
      it.doAction();
      // One action per update: it may have opened or closed the dialog or left the page, and the
      // rest of this list would then be out of date.
      return;
    }
  }
}

void Game::drawShipsMenu(const platform::Image& dst) {
  const menuRects l = menuLayout();
  ui::fillRect(dst, l.panel, kPanelFill);
  ui::strokeRect(dst, l.panel, kPanelOutline, 2);
  hud::text(dst, "CHANGE SHIP   (own ones equip; others must be bought)", l.x0 + 24, 140, kTitleColor);
  // Before the first snapshot there is no own ship: no card is current and the hulls take the
  // colour of team 0.
  const snapshot::Ship* p = playerShip();
  const Color hullColor = freqColor(p ? p->Freq : 0);
  const std::string current = p ? p->HullType : std::string();
  std::string described = current;
  // Null without a client. The loop dereferences it, so menuLayout must give no cards in that
  // case.
  const std::vector<loadout::Loadout>* roster = cl ? &cl->Loadouts() : nullptr;
  for (const changeBtn& b : l.cards) {
    const loadout::Loadout& lo = (*roster)[static_cast<size_t>(b.idx)];
    const Rect& r = b.rect;
    const bool hovered = ui::hover(r);
    const bool owned = ownsHull(lo.HullType);
    // The hovered card's blurb replaces the one of the player's own hull. With neither, described
    // stays empty and no blurb is drawn.
    if (hovered) described = lo.HullType;
    // The first match wins: current, hovered, owned, plain. The current card thus keeps its colour
    // under the cursor.
    const Color fill = p && lo.HullType == current ? kCardCurrent : hovered ? kCardHover : owned ? kCardOwned : kCardPlain;
    ui::fillRect(dst, r, fill);
    ui::strokeRect(dst, r, kPanelOutline, 1.5f);
    const platform::Image sprite = spriteFor(hullColor, lo.HullType, 58);
    platform::DrawImageOptions o;
    // Centres the sprite on a point 44 below the card's top edge. One 58 high would start at MinY
    // + 15.
    o.Geo.Translate(r.MinX + r.W() / 2 - sprite.Width() / 2.0, r.MinY + 44 - sprite.Height() / 2.0);
    o.Filtering = platform::Filter::Linear;
    dst.DrawImage(sprite, o);
    // Counts 7 pixels per byte of the name: 7 letters make 49, which starts 50 in on a card 149
    // wide. The cap on the length keeps the product within int.
    const int nameW = 7 * static_cast<int>(std::min<size_t>(lo.Name.size(), 1 << 20));
    hud::text(dst, lo.Name, r.MinX + (r.W() - nameW) / 2, r.MaxY - 26, kCardText);
    const std::string status = owned ? "OWNED" : ui::cr(cl->ShipPrice(lo.HullType));
    ui::creditText(dst, status, r.MinX + (r.W() - ui::creditWidth(status)) / 2, r.MaxY - 10,
                   owned ? kOwnedText : kCardText);
    hud::text(dst, base::Sprintf("%d", b.idx + 1), r.MinX + 7, r.MinY + 16, kNumberText);
  }
  const std::string_view blurb = hullBlurb(described);
  if (!blurb.empty()) hud::text(dst, blurb, l.x0 + 24, l.descY, kBlurbText);
  ui::drawMenuButton(dst, l.back, "<< BACK", false, false);
  drawFocusRing(dst);
  // Drawn last to lie over the cards, and under the same condition that makes updateShipsMenu
  // offer the dialog's buttons.
  if (confirm && !confirm->ship.empty()) drawConfirmDialog(dst, l.panel);
}

}  // namespace render
