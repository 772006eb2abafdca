// Confirm dialogs over the menu panel: the two-button dialog of purchases, sales and the reset,
// with its credits preview, and the LAN host's three-way reset. The purchase dialogs' input lives
// with the pages that open them; the reset dialogs' input is here.
#include <string>
#include <vector>

#include "base/satmath.h"
#include "client/client.h"
#include "render/game.h"
#include "render/hud/hud_draw.h"
#include "render/menu/menu.h"
#include "ui/credit.h"
#include "ui/draw.h"
#include "ui/hit.h"
#include "ui/kit.h"
#include "ui/text.h"

namespace render {

namespace {

// The fill has full alpha, so the menu page under a dialog does not show through its text.
constexpr Color kBoxFill{20, 24, 44, 255};
constexpr Color kBoxOutline{255, 225, 90, 255};
constexpr Color kBodyText{220, 226, 244, 255};
constexpr Color kWarnText{230, 140, 140, 255};
constexpr Color kGainText{120, 215, 130, 255};

// The line colour serves both the outline and the label, so greying it out dims the whole button.
struct buttonStyle {
  Color fill, line;
};

// Fill, a 1-pixel outline (2 while lit) and a label at the given x offset, baseline top + 20.
void dialogButton(const platform::Image& dst, const Rect& r, std::string_view label, int labelW, buttonStyle s,
                  bool lit) {
  ui::fillRect(dst, r, s.fill);
  ui::strokeRect(dst, r, s.line, lit ? 2 : 1);
  hud::text(dst, label, r.MinX + (r.W() - labelW) / 2, r.MinY + 20, s.line);
}

// A stacked button of the three-way dialog: its label centred on both axes.
void resetButton(const platform::Image& dst, const Rect& r, std::string_view label, buttonStyle s) {
  ui::fillRect(dst, r, s.fill);
  ui::strokeRect(dst, r, s.line, ui::hover(r) ? 2 : 1);
  // A glyph counts as 7 pixels, and size() counts bytes, so this centres plain ASCII labels. RESET
  // MY ACCOUNT has 16 letters, 112 pixels; on a 376-pixel button it starts 132 in, and at a height
  // of 36 its baseline is 18 + 5 = 23 down.
  hud::text(dst, label, r.MinX + (r.W() - 7 * static_cast<int>(label.size())) / 2, r.MinY + r.H() / 2 + 5, s.line);
}

}  // namespace

// Drawing and input both take their rectangles from here, which keeps the clickable areas on the
// drawn buttons. The box is 360 by 150 around the panel's centre, with two 162 by 32 buttons 12
// pixels apart and 12 from the box's edges. A panel from (260,110) to (1020,612) has its centre at
// (640,361), so the box starts at (460,286).
confirmBox confirmRects(const Rect& panel) {
  const int cx = (panel.MinX + panel.MaxX) / 2, cy = (panel.MinY + panel.MaxY) / 2;
  return {Rect{cx - 180, cy - 75, cx + 180, cy + 75}, Rect{cx - 168, cy + 31, cx - 6, cy + 63},
          Rect{cx + 6, cy + 31, cx + 168, cy + 63}};
}

// The same scheme for three stacked buttons: a 400 by 224 box holding 376 by 36 buttons with 8
// pixels between them. The first starts 88 below the box's top, which leaves room for the three
// text lines.
confirmBox3 confirmRects3(const Rect& panel) {
  const int cx = (panel.MinX + panel.MaxX) / 2, cy = (panel.MinY + panel.MaxY) / 2;
  return {Rect{cx - 200, cy - 112, cx + 200, cy + 112}, Rect{cx - 188, cy - 24, cx + 188, cy + 12},
          Rect{cx - 188, cy + 20, cx + 188, cy + 56}, Rect{cx - 188, cy + 64, cx + 188, cy + 100}};
}

void Game::drawConfirmDialog(const platform::Image& dst, const Rect& panel) {
  if (!confirm) return;
  // Lifts the block that keeps the page beneath from reacting to the cursor. It has to come before
  // either dialog is drawn, since their buttons ask ui::hover whether to light up.
  ui::setDialogOpen(false);
  if (confirm->hostReset) {
    drawHostResetDialog(dst, panel);
    return;
  }
  const confirmAction& a = *confirm;
  const confirmBox g = confirmRects(panel);
  ui::fillRect(dst, g.box, kBoxFill);
  ui::strokeRect(dst, g.box, kBoxOutline, 2);
  const int x = g.box.MinX + 16, y1 = g.box.MinY + 28, y2 = g.box.MinY + 50, y3 = g.box.MinY + 68;
  const int64_t money = cl ? cl->Money() : 0;
  // The reset and sale branches leave affordable true; only the two purchase branches can clear
  // it.
  int64_t after = money;
  bool affordable = true;
  if (a.reset) {
    hud::text(dst, "Reset all progress?", x, y1, kWarnText);
    hud::text(dst, "Wipes credits, EXP, owned", x, y2, kBodyText);
    hud::text(dst, "ships and saved loadouts.", x, y3, kBodyText);
  } else if (!a.ship.empty()) {
    hud::text(dst, "Buy the " + ui::trunc(a.name, 18) + "?", x, y1, kBodyText);
    ui::creditText(dst, "Cost: -" + ui::cr(a.price), x, y2, kWarnText);
    // The preview may go below zero and is shown that way: 3999 credits against a price of 4000
    // gives -1 and a greyed CONFIRM, while exactly 4000 gives 0 and still counts as affordable.
    after = base::SatSub(money, a.price);
    affordable = after >= 0;
  } else if (a.sell) {
    hud::text(dst, "Sell " + ui::trunc(a.name, 22) + "?", x, y1, kBodyText);
    ui::creditText(dst, "Refund: +" + ui::cr(a.price), x, y2, kGainText);
    after = base::SatAdd(money, a.price);
  } else {
    hud::text(dst, "Buy " + ui::trunc(a.name, 22) + "?", x, y1, kBodyText);
    // Without a ship to configure there is nothing to trade in: the dialog prices the item alone.
    const snapshot::Ship* t = configTarget();
    const uint64_t id = t ? t->ID : 0;
    // An item's price is asked from the client on every draw; a.price is used only for hulls and
    // sales.
    const int64_t price = cl ? cl->ItemPrice(a.cat, a.idx) : 0;
    const std::string costLine = "Buy " + ui::trunc(a.name, 16) + ": -" + ui::cr(price);
    int64_t net = price;
    const loadout::ItemSet* set = cl && t ? cl->LoadoutFor(id) : nullptr;
    // Without a set this is a default iterator that must not be compared; the test below checks
    // set first for that reason. A non-null set also implies a client and a target, so the branch
    // uses cl without another check.
    const auto cur = set ? set->find(a.cat) : loadout::ItemSet::const_iterator{};
    if (set && cur != set->end()) {
      const std::string had = cl->EquippedName(id, a.cat);
      ui::creditText(dst, "Sell " + ui::trunc(had, 16) + ": +" + ui::cr(cl->SellValue(a.cat, cur->second)), x, y2,
                     kGainText);
      ui::creditText(dst, costLine, x, y3, kWarnText);
      // With a trade-in the balance changes by the net cost, not by the full price on the line
      // above. The sale takes the second text line and pushes the purchase to the third.
      net = cl->NetCost(id, a.cat, a.idx);
    } else {
      ui::creditText(dst, costLine, x, y2, kWarnText);
    }
    after = base::SatSub(money, net);
    affordable = after >= 0;
  }
  if (!a.reset) {
    ui::creditText(dst, "Credits: " + ui::cr(money) + " -> " + ui::cr(after), x, g.box.MaxY - 52,
                   affordable ? kBodyText : kWarnText);
  }
  // An unaffordable CONFIRM is greyed and stays unlit under the cursor. This is appearance only:
  // clicks are handled elsewhere.
  const buttonStyle ok = affordable ? buttonStyle{{30, 52, 36, 255}, {120, 215, 130, 255}}
                                    : buttonStyle{{40, 30, 30, 255}, {120, 90, 90, 255}};
  dialogButton(dst, g.left, "CONFIRM", 49, ok, affordable && ui::hover(g.left));
  dialogButton(dst, g.right, "CANCEL", 42, {{44, 32, 32, 255}, {210, 160, 160, 255}}, ui::hover(g.right));
}

// Reached through drawConfirmDialog, which has already lifted the hover block that resetButton's
// highlight depends on.
void Game::drawHostResetDialog(const platform::Image& dst, const Rect& panel) {
  const confirmBox3 g = confirmRects3(panel);
  ui::fillRect(dst, g.box, kBoxFill);
  ui::strokeRect(dst, g.box, kBoxOutline, 2);
  const int x = g.box.MinX + 16;
  const Color body{200, 206, 226, 255};
  hud::text(dst, "What do you want to reset?", x, g.box.MinY + 26, kWarnText);
  hud::text(dst, "LAN game = every guest's saved progress.", x, g.box.MinY + 46, body);
  hud::text(dst, "My account = your own credits/ships/gear.", x, g.box.MinY + 62, body);
  const buttonStyle danger{{44, 30, 30, 255}, {230, 150, 150, 255}};
  resetButton(dst, g.top, "RESET LAN GAME (GUESTS)", danger);
  resetButton(dst, g.middle, "RESET MY ACCOUNT", danger);
  resetButton(dst, g.bottom, "CANCEL", {{30, 34, 48, 255}, {180, 188, 210, 255}});
}

// Needs confirm to be set, as it is read without a check. Both dialogs become one list of
// rectangles and actions, which the keyboard and the mouse then share, so a button cannot behave
// differently between the two.
void Game::updateResetConfirm() {
  const menuRects l = menuLayout();
  std::vector<ui::focusItem> items;
  if (confirm->hostReset) {
    const confirmBox3 g = confirmRects3(l.panel);
    // The actions capture only this and live in the local list, so an action can clear confirm
    // while it is still running.
    items = {{g.top, [this] {
                resetServer();
                confirm.reset();
              }},
             {g.middle, [this] {
                resetAll();
                confirm.reset();
              }},
             {g.bottom, [this] { confirm.reset(); }}};
  } else {
    const confirmBox g = confirmRects(l.panel);
    items = {{g.left, [this] {
                resetAll();
                confirm.reset();
              }},
             {g.right, [this] { confirm.reset(); }}};
  }
  // A key that was handled ends the tick here, so a click in the same tick cannot trigger a second
  // action.
  if (navKeys(items)) return;
  for (const ui::focusItem& it : items) {
    if (ui::clicked(it.rect)) {
      it.doAction();
      return;
    }
  }
}

}  // namespace render
