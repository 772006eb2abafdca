// What the menu pages and the confirm dialogs draw, on the recording back end.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client/client.h"
#include "render/menu/menu_fixture_test.h"
#include "ui/hit.h"
#include "ui/text.h"

namespace render::menutest {
namespace {

using platform::Call;
using platform::CallOp;

// Matches position, size, colour and line width exactly. The argument count is checked before the
// arguments are indexed.
bool stroked(const MenuRig& r, const Rect& rc, platform::Color c, float width) {
  for (const Call& k : r.rec.Calls()) {
    if (k.Op == CallOp::StrokeRect && k.Col == c && k.Args.size() >= 5 && k.Args[0] == rc.MinX &&
        k.Args[1] == rc.MinY && k.Args[2] == rc.W() && k.Args[3] == rc.H() && k.Args[4] == width) {
      return true;
    }
  }
  return false;
}
// Finds the first call whose whole text equals s; a part of a longer string does not match. The
// result points into the recorder's calls, so read it before the next draw or reset.
const Call* textCall(const MenuRig& r, std::string_view s) {
  for (const Call& k : r.rec.Calls()) {
    if (k.Op == CallOp::DrawText && k.Text == s) return &k;
  }
  return nullptr;
}

TEST(MenuDraw, DialogGeometryCentresOnThePanel) {
  // The centre is ((260 + 1020) / 2, (110 + 612) / 2) = (640, 361). Every expected edge below is
  // that point plus a fixed offset, such as 640 - 180 = 460 for the small box and 361 - 112 = 249
  // for the tall one.
  const Rect adminMain{260, 110, 1020, 612};
  const confirmBox b = confirmRects(adminMain);
  EXPECT_EQ(b.box, (Rect{460, 286, 820, 436}));
  EXPECT_EQ(b.left, (Rect{472, 392, 634, 424}));
  EXPECT_EQ(b.right, (Rect{646, 392, 808, 424}));
  const confirmBox3 t = confirmRects3(adminMain);
  EXPECT_EQ(t.box, (Rect{440, 249, 840, 473}));
  EXPECT_EQ(t.top, (Rect{452, 337, 828, 373}));
  EXPECT_EQ(t.middle, (Rect{452, 381, 828, 417}));
  EXPECT_EQ(t.bottom, (Rect{452, 425, 828, 461}));
}

TEST(MenuDraw, MainPageForPlayersAndAdmins) {
  {
    MenuRig r;
    // A 760-pixel panel in a 1000-pixel view leaves 120 on each side; the texts start 24 further
    // in, at 144.
    r.g.viewW = 1000;
    r.openMenu();
    r.draw();
    const menuRects l = r.layout();
    EXPECT_EQ(l.panel, (Rect{120, 110, 880, 492}));
    EXPECT_TRUE(filled(r, l.panel, kPanelFill));
    EXPECT_TRUE(stroked(r, l.panel, kPanelOutline, 2));
    EXPECT_TRUE(drawnAt(textCall(r, "PAUSED"), 144, 140));
    EXPECT_TRUE(drawnAt(textCall(r, "Flying: Warbird"), 144, 160));
    EXPECT_TRUE(textCall(r, "ESC resume   |   S spectate   |   Q quit   |   1-8 quick ship swap"));
    EXPECT_FALSE(r.drewLabel("MANAGE BOTS"));
    // The hint line must be gone from the second frame, so this relies on draw() not keeping the
    // calls of the first.
    r.g.hideHints = true;
    r.draw();
    EXPECT_FALSE(textCall(r, "ESC resume   |   S spectate   |   Q quit   |   1-8 quick ship swap"));
  }
  MenuRig r(Peer{.admin = true});
  // One pixel narrower than the panel: it keeps its width of 760 and starts at 0 instead of at a
  // negative position. The admin's extra buttons make it 120 taller than the player's, 502 against
  // 382.
  r.g.viewW = 759;
  // A copy, not a reference, because the push_back below may move the vector's elements. It gets
  // its own ID so that it does not share the player's ship ID.
  snapshot::Ship bot = r.world.Ships[0];
  bot.ID = 2;
  bot.IsBot = true;
  bot.Benched = true;
  r.world.Ships.push_back(bot);
  r.snapshot();
  r.openMenu();
  r.draw();
  EXPECT_EQ(r.layout().panel, (Rect{0, 110, 760, 612}));
  EXPECT_TRUE(r.drewLabel("MANAGE BOTS  (1)")) << "benched bots count";
  EXPECT_TRUE(r.drewLabel("GAME MODE:  FREE-FOR-ALL"));
  EXPECT_TRUE(r.drewLabel("GIVE 1000 (TEST)"));
  EXPECT_TRUE(textCall(r, "ESC resume   |   S spectate   |   M game mode   |   Q quit   |   1-8 quick ship swap"));
}

TEST(MenuDraw, HullPurchaseDialogShowsWhetherItIsAffordable) {
  // The two sides of the limit: 4000 leaves exactly 0 and is affordable, 3999 leaves -1 and is
  // not.
  for (int64_t money : {int64_t{4000}, int64_t{3999}}) {
    SCOPED_TRACE(money);
    MenuRig r(Peer{.money = money});
    r.openMenu();
    r.click(r.layout().changeShip);
    r.click(r.layout().cards[1].rect);
    ASSERT_TRUE(r.g.confirm);
    EXPECT_EQ(r.g.confirm->price, 4000);
    r.draw();
    const confirmBox b = confirmRects(r.layout().panel);
    EXPECT_TRUE(r.drewLabel("Buy the Javelin?"));
    EXPECT_TRUE(r.drewLabel("Cost: -4000"));
    EXPECT_TRUE(r.drewLabel("Credits: " + std::to_string(money) + " -> " + std::to_string(money - 4000)));
    const bool ok = money >= 4000;
    EXPECT_TRUE(filled(r, b.left, ok ? platform::Color{30, 52, 36, 255} : platform::Color{40, 30, 30, 255}));
    // The label is centred by its 49 pixels on the 162-pixel button: 113 / 2 rounds down to 56.
    EXPECT_TRUE(drawnAt(textCall(r, "CONFIRM"), b.left.MinX + (162 - 49) / 2, b.left.MinY + 20));
    // The cards beneath the dialog do not light up; the description stays that of the flown hull.
    EXPECT_TRUE(textCall(r, std::string(hullBlurb("warbird"))));
  }
}

TEST(MenuDraw, ResetDialogsHaveNoCreditsLine) {
  MenuRig r(Peer{.admin = true});
  r.openMenu();
  r.click(r.layout().reset);
  r.draw();
  EXPECT_TRUE(textCall(r, "Reset all progress?"));
  EXPECT_FALSE(r.drewLabel("Credits:"));
  EXPECT_FALSE(ui::dialogOpen()) << "the dialog lifts the hover block for its own buttons";

  // A host running the game locally gets the three-way dialog from the same reset button that gave
  // the first rig the two-button one.
  MenuRig h(Peer{.admin = true, .hosted = true, .localPump = true});
  h.openMenu();
  h.click(h.layout().reset);
  ASSERT_TRUE(h.g.confirm && h.g.confirm->hostReset);
  h.draw();
  EXPECT_TRUE(textCall(h, "What do you want to reset?"));
  const confirmBox3 t = confirmRects3(h.layout().panel);
  // 16 letters of 7 pixels are 112, so the label starts (376 - 112) / 2 = 132 in; half the
  // 36-pixel height plus 5 puts the baseline at 23.
  EXPECT_TRUE(drawnAt(textCall(h, "RESET MY ACCOUNT"), t.middle.MinX + (376 - 7 * 16) / 2, t.middle.MinY + 23));
}

TEST(MenuDraw, ItemPurchaseWithATradeIn) {
  MenuRig r(Peer{.money = 5000});
  const auto& guns = r.cl->Catalog().Items("Gun");
  ASSERT_GE(guns.size(), 3u);
  loadout::State s = MenuRig::state(5000, {"warbird"});
  // Gun 1 is already fitted, so buying gun 2 takes the trade-in branch with its sale line,
  // purchase line and net cost.
  s.Ships[0].Items = {{"Gun", 1}};
  r.pilotState(s);
  r.openMenu();
  // Built by hand and without a price: the item branch has to take its prices from the client.
  r.g.confirm = std::make_shared<confirmAction>();
  r.g.confirm->cat = "Gun";
  r.g.confirm->idx = 2;
  r.g.confirm->name = guns[2].Name;
  r.draw();  // the main page draws only the reset dialogs
  EXPECT_FALSE(r.drewLabel("Credits:"));
  // The dialog is drawn directly this time, so the recorder is cleared by hand to leave only the
  // dialog's own calls.
  r.rec.Reset();
  r.g.drawConfirmDialog(r.screen, r.layout().panel);
  const int64_t net = r.cl->NetCost(1, "Gun", 2);
  // Pins the meaning of the net cost: the new item's price less what the old one sells for. The
  // credits line below must show the same figure.
  EXPECT_EQ(net, r.cl->ItemPrice("Gun", 2) - r.cl->SellValue("Gun", 1));
  EXPECT_TRUE(r.drewLabel("Sell " + ui::trunc(guns[1].Name, 16) + ": +" + std::to_string(r.cl->SellValue("Gun", 1))));
  EXPECT_TRUE(r.drewLabel("Buy " + ui::trunc(guns[2].Name, 16) + ": -" + std::to_string(r.cl->ItemPrice("Gun", 2))));
  EXPECT_TRUE(r.drewLabel("Credits: 5000 -> " + std::to_string(5000 - net)));
}

TEST(MenuDraw, ShipsPageCards) {
  MenuRig r;
  r.openMenu();
  r.click(r.layout().changeShip);
  // Moves the cursor to the corner, away from the cards, as a hovered card would change both the
  // fills and the description checked below.
  r.in.OnCursor(2, 2);
  r.tick();
  r.draw();
  const menuRects l = r.layout();
  EXPECT_EQ(l.rows, 1);
  EXPECT_EQ(l.panel.MaxY, 412);
  EXPECT_EQ(l.back, (Rect{l.x0 + 24, 344, l.x0 + 736, 394}));
  ASSERT_EQ(l.cards.size(), 3u);
  // Cards are 166 by 104 and repeat every 178 pixels from x0 + 30, so the third starts at 30 + 2 *
  // 178 = 386.
  EXPECT_EQ(l.cards[2].rect, (Rect{l.x0 + 386, 198, l.x0 + 552, 302}));
  EXPECT_TRUE(filled(r, l.cards[0].rect, platform::Color{52, 120, 96, 245})) << "the flown hull";
  EXPECT_TRUE(filled(r, l.cards[1].rect, platform::Color{32, 30, 44, 235}));
  EXPECT_TRUE(drawnAt(textCall(r, "3"), l.cards[2].rect.MinX + 7, 214));
  EXPECT_TRUE(drawnAt(textCall(r, "Javelin"), l.cards[1].rect.MinX + (166 - 49) / 2, 276));
  EXPECT_TRUE(r.drewLabel("OWNED"));
  EXPECT_TRUE(r.drewLabel("4000"));
  EXPECT_TRUE(drawnAt(textCall(r, std::string(hullBlurb("warbird"))), l.x0 + 24, 332));

  // Hovering a card describes its hull.
  r.moveTo(l.cards[2].rect);
  r.draw();
  EXPECT_TRUE(textCall(r, std::string(hullBlurb("spider"))));
  // Same card, different fill: hovering changes the colour as well as the description.
  EXPECT_TRUE(filled(r, l.cards[2].rect, platform::Color{60, 68, 92, 245}));
}

TEST(MenuDraw, EightHullsMakeTwoRows) {
  MenuRig r(Peer{.roster = {"warbird", "javelin", "spider", "leviathan", "terrier", "weasel", "lancaster", "shark"}});
  r.openMenu();
  // The eighth hull's number key leads to the ships page from the main page.
  r.key(Key::D8);
  ASSERT_EQ(r.g.menuPage, kPageShips);
  const menuRects l = r.layout();
  // A second row adds 116 pixels, a card's 104 and a gap of 12, to everything below the cards: the
  // panel's end goes from 412 to 528, the description from 332 to 448 and the back button from 344
  // to 460.
  EXPECT_EQ(l.panel.MaxY, 528);
  EXPECT_EQ(l.descY, 448);
  EXPECT_EQ(l.back.MinY, 460);
  // The last card is the fourth of the second row: x0 + 30 + 3 * 178 = x0 + 564, and 198 + 116 =
  // 314.
  EXPECT_EQ(l.cards[7].rect, (Rect{l.x0 + 564, 314, l.x0 + 730, 418}));
}

}  // namespace
}  // namespace render::menutest
