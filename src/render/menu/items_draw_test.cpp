// The items page's geometry and drawing against a hand-played server: card placement by the
// catalog's categories, the popup's place, and what the cards, the BUY buttons and the target
// line show for the own ship and for a bot.
#include <gtest/gtest.h>

#include <string>

#include "items/catalog.h"
#include "render/menu/items_page.h"
#include "render/menu/menu_fixture_test.h"
#include "ui/text.h"

namespace render::menutest {
namespace {

// One plain item per listed category, n items in "Gun".
items::Catalog catalogOf(std::vector<std::string> cats, int guns) {
  items::Catalog c;
  for (const std::string& k : cats) {
    const int n = k == "Gun" ? guns : 1;
    for (int i = 0; i < n; i++) {
      items::Item it;
      it.Name = k + std::to_string(i);
      c.byCat[k].push_back(it);
    }
  }
  return c;
}

const std::vector<std::string> kAll = {"Gun", "Bomb", "Engine", "Power", "Armor", "Equipment"};

TEST(ItemsLayout, CardsFollowTheCatalogsCategories) {
  MenuRig r;
  // Six categories on a 1280 x 720 screen: x0 = 200.
  const items::Catalog six = catalogOf(kAll, 1);
  r.g.itemCatalog = &six;
  itemsLayoutRec L = r.g.itemsLayout();
  EXPECT_EQ(L.panel, (Rect{200, 70, 1080, 706}));
  EXPECT_EQ(L.hull, (Rect{390, 158, 554, 444}));
  EXPECT_EQ(L.back, (Rect{224, 460, 424, 506}));
  EXPECT_EQ(L.statsX, 748);
  EXPECT_EQ(L.statsY, 150);
  struct Want {
    std::string label;
    Rect rect;
  };
  auto check = [&](const std::vector<Want>& want) {
    ASSERT_EQ(L.cards.size(), want.size());
    for (size_t i = 0; i < want.size(); i++) {
      EXPECT_EQ(L.cards[i].label, want[i].label);
      EXPECT_EQ(L.cards[i].rect, want[i].rect) << want[i].label;
    }
  };
  check({{"GUN", {224, 158, 374, 244}},
         {"REACTOR", {224, 258, 374, 344}},
         {"BOMB", {224, 358, 374, 444}},
         {"EQUIPMENT", {570, 158, 720, 244}},
         {"ARMOR", {570, 258, 720, 344}},
         {"ENGINE", {570, 358, 720, 444}}});
  EXPECT_EQ(cardActionRect(L.cards[0]), (Rect{232, 218, 366, 238}));

  // Without Equipment the right column moves up; rows stay 3.
  const items::Catalog five = catalogOf({"Gun", "Bomb", "Engine", "Power", "Armor"}, 1);
  r.g.itemCatalog = &five;
  L = r.g.itemsLayout();
  check({{"GUN", {224, 158, 374, 244}},
         {"REACTOR", {224, 258, 374, 344}},
         {"BOMB", {224, 358, 374, 444}},
         {"ARMOR", {570, 158, 720, 244}},
         {"ENGINE", {570, 258, 720, 344}}});
  EXPECT_EQ(L.back, (Rect{224, 460, 424, 506}));

  // A short screen cuts the panel 8 pixels above its bottom.
  r.g.viewH = 600;
  EXPECT_EQ(r.g.itemsLayout().panel, (Rect{200, 70, 1080, 592}));
}

TEST(ItemsLayout, PopupCentredOnTheHullUntilItReachesThePanelTop) {
  MenuRig r;
  const snapshot::Ship& own = r.world.Ships.front();
  struct Case {
    int guns;  // the own empty slot adds the "(empty)" row
    int top, bottom;
  } cases[] = {
      {1, 232, 370},
      {15, 78, 524},  // 16 entries: still centred
      {16, 78, 546},  // 17 entries, 468 high: pushed down to 8 below the panel top
  };
  for (const Case& c : cases) {
    const items::Catalog cat = catalogOf(kAll, c.guns);
    r.g.itemCatalog = &cat;
    const itemPopupGeom g = r.g.itemPopupRects("Gun", r.g.itemsLayout(), own);
    ASSERT_EQ(g.idx.size(), static_cast<size_t>(c.guns + 1));
    EXPECT_EQ(g.idx.front(), -1);
    EXPECT_EQ(g.idx.back(), c.guns - 1);
    EXPECT_EQ(g.popup, (Rect{332, c.top, 612, c.bottom})) << c.guns;
    EXPECT_EQ(g.rows.front(), (Rect{340, c.top + 32, 604, c.top + 52}));
    EXPECT_EQ(g.rows.back().MinY, c.top + 32 + 22 * c.guns);
    EXPECT_EQ(g.sell, (Rect{340, c.bottom - 50, 604, c.bottom - 28}));
  }
}

TEST(ItemsDraw, StagedPicksShowTheirNamesCountAndCosts) {
  MenuRig r({.money = 100});
  const items::Catalog& cat = r.cl->Catalog();
  // The own ship carries the dearest gun; a cheap one staged trades it in for a refund.
  const int64_t top = static_cast<int64_t>(cat.Items("Gun").size()) - 1;
  loadout::State st = MenuRig::state(100, {"warbird"});
  st.Ships[0].Items = {{"Gun", top}};
  r.pilotState(st);
  r.cl->Poll();
  r.openMenu();
  r.g.menuPage = kPageItems;
  r.g.configShipID = 1;
  r.g.staged = {{"Gun", 1}, {"Bomb", static_cast<int64_t>(cat.Items("Bomb").size()) - 1}};
  const int64_t gunCost = r.cl->NetCost(1, "Gun", 1);
  const int64_t bombCost = r.cl->NetCost(1, "Bomb", r.g.staged["Bomb"]);
  ASSERT_LT(gunCost, 0);
  ASSERT_GT(bombCost, 100);
  r.draw();

  const std::string count = "2 picks staged. Click BUY on each to confirm.";
  const itemsLayoutRec L = r.g.itemsLayout();
  const platform::Call* line = nullptr;
  for (const platform::Call& c : r.rec.Calls()) {
    if (c.Op == platform::CallOp::DrawText && c.Text == count) line = &c;
  }
  EXPECT_TRUE(drawnAt(line, L.panel.MaxX - 7 * static_cast<int>(count.size()) - 24, 100));
  // Both staged names in blue, shortened to 12 bytes.
  for (const char* k : {"Gun", "Bomb"}) {
    const std::string name = ui::trunc(cat.Items(k)[static_cast<size_t>(r.g.staged[k])].Name, 12);
    bool blue = false;
    for (const platform::Call& c : r.rec.Calls()) {
      blue = blue || (c.Op == platform::CallOp::DrawText && c.Text == name && c.Col == Color{120, 210, 235, 255});
    }
    EXPECT_TRUE(blue) << name;
  }
  // The refund keeps its minus sign after the coin and is affordable; the bomb is not.
  EXPECT_TRUE(r.drewLabel("BUY " + std::to_string(gunCost)));
  EXPECT_TRUE(r.drewLabel("BUY " + std::to_string(bombCost)));
  bool green = false, red = false;
  for (const platform::Call& c : r.rec.Calls()) {
    if (c.Op != platform::CallOp::DrawText || c.Text != "-") continue;
    green = green || c.Col == Color{120, 215, 130, 255};
  }
  for (const platform::Call& c : r.rec.Calls()) {
    if (c.Op == platform::CallOp::StrokeRect && c.Col == Color{225, 130, 130, 255}) red = true;
  }
  EXPECT_TRUE(green);
  EXPECT_TRUE(red);
  EXPECT_TRUE(r.drewText("> equipped    + staged    SIG one per ship"));
}

TEST(ItemsDraw, ABotTargetIsFreeWithoutStagingOrLegend) {
  MenuRig r;
  snapshot::Ship bot = r.world.Ships.front();
  bot.ID = 2;
  bot.IsBot = true;
  bot.Pilot = "Ace";
  bot.Name = "Javelin";
  r.world.Ships.push_back(bot);
  r.snapshot();
  r.cl->Poll();
  r.openMenu();
  r.g.menuPage = kPageItems;
  r.g.configShipID = 2;
  r.g.staged = {{"Gun", 1}};  // left over; a bot's cards ignore it
  r.draw();
  EXPECT_TRUE(r.drewLabel("Configuring Ace  (Javelin)   -   bot loadout (free)"));
  EXPECT_FALSE(r.drewLabel("staged"));
  EXPECT_FALSE(r.drewLabel("BUY"));
  EXPECT_FALSE(r.drewText("> equipped    + staged    SIG one per ship"));
}

TEST(ItemsInput, APressOutsideThePopupClosesItAndTheReleaseOpensAnotherCard) {
  MenuRig r;
  r.openMenu();
  r.g.menuPage = kPageItems;
  r.g.configShipID = 1;
  r.click(r.g.itemsLayout().cards.front().rect);
  ASSERT_EQ(r.g.openDropdown, "Gun");
  r.g.itemMsg = "Not enough credits for that purchase.";
  const Rect engine = r.g.itemsLayout().cards.back().rect;
  ASSERT_FALSE(ui::contains(r.g.itemPopupRects("Gun", r.g.itemsLayout(), r.world.Ships.front()).popup,
                            engine.MinX + engine.W() / 2, engine.MinY + engine.H() / 2));
  r.moveTo(engine);
  r.in.OnMouseButton(0, true);
  r.tick();
  EXPECT_TRUE(r.g.openDropdown.empty()) << "closed on the press";
  EXPECT_TRUE(r.g.itemMsg.empty());
  r.in.OnMouseButton(0, false);
  r.tick();
  EXPECT_EQ(r.g.openDropdown, "Engine");
  EXPECT_TRUE(r.commands().empty());
}

TEST(ItemsInput, AnEquippedIndexOutsideTheCatalogIsSoldWithoutAName) {
  MenuRig r;
  loadout::State st = MenuRig::state(500, {"warbird"});
  st.Ships[0].Items = {{"Gun", 9999}};
  r.pilotState(st);
  r.cl->Poll();
  r.openMenu();
  r.g.menuPage = kPageItems;
  r.g.configShipID = 1;
  r.g.openDropdown = "Gun";
  r.draw();
  r.click(r.g.itemPopupRects("Gun", r.g.itemsLayout(), r.world.Ships.front()).sell);
  ASSERT_TRUE(r.g.confirm);
  EXPECT_TRUE(r.g.confirm->sell);
  EXPECT_EQ(r.g.confirm->idx, 9999);
  EXPECT_EQ(r.g.confirm->name, "");
  EXPECT_EQ(r.g.confirm->price, 0);
  r.draw();
  EXPECT_TRUE(r.drewText("Sell ?"));
}

}  // namespace
}  // namespace render::menutest
