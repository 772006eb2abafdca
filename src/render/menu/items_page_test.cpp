// The items page and its popup through a real single-player arena: the menu opened with Escape,
// clicks as a player gives them (press, release on a later update), commands applied by the arena
// and the pilot state coming back through the client.
#include <gtest/gtest.h>

#include <cmath>

#include "client/client.h"
#include "items/catalog.h"
#include "platform/input.h"
#include "platform/recorder.h"
#include "render/game_fixture_test.h"
#include "render/menu/items_page.h"
#include "render/menu/menu.h"
#include "ui/hit.h"

namespace render {
namespace {

using platform::Key;

struct Page {
  Local l = Local::Make(7, 1);
  std::unique_ptr<Game> g = Game::New(l.cl.get(), l.countingPump());
  platform::Input in;
  platform::ScopedInput scope{&in};
  platform::Recorder rec;
  platform::ScopedRenderer rscope{&rec};
  platform::Image screen = platform::NewImage(1280, 720);

  Page() {
    ui::setDialogOpen(false);
    g->muted = true;
    g->SkipTitle();
    tick();
  }
  ~Page() { ui::setDialogOpen(false); }
  client::Client& cl() { return *l.cl; }
  const items::Catalog& cat() { return cl().Catalog(); }
  void tick() {
    in.BeginTick();
    ASSERT_TRUE(g->Update().ok());
  }
  void key(Key k) {
    in.OnKey(static_cast<int>(k), true);
    tick();
    in.OnKey(static_cast<int>(k), false);
    tick();
  }
  // Press over the middle of r, release on the next update, and let the answer come back.
  void click(const Rect& r) {
    in.OnCursor(r.MinX + r.W() / 2.0, r.MinY + r.H() / 2.0);
    in.OnMouseButton(0, true);
    tick();
    in.OnMouseButton(0, false);
    tick();
    tick();
  }
  // Escape, then "LOADOUT >>": the items page on the own ship.
  void openItems() {
    key(Key::Escape);
    ASSERT_TRUE(g->menuOpen);
    click(g->menuLayout().loadout);
    ASSERT_EQ(g->menuPage, kPageItems);
  }
  itemCard card(const std::string& c) {
    for (const itemCard& k : g->itemsLayout().cards) {
      if (k.cat == c) return k;
    }
    ADD_FAILURE() << "no card " << c;
    return {};
  }
  itemPopupGeom popup(const std::string& c) { return g->itemPopupRects(c, g->itemsLayout(), *g->configTarget()); }
  Rect rowOf(const std::string& c, int64_t idx) {
    const itemPopupGeom pg = popup(c);
    for (size_t k = 0; k < pg.idx.size(); k++) {
      if (pg.idx[k] == idx) return pg.rows[k];
    }
    ADD_FAILURE() << "no row " << idx;
    return {};
  }
  Rect confirmButton() { return confirmRects(g->itemsLayout().panel).left; }
  // Test grants until the credits reach want.
  void fund(int64_t want) {
    for (int i = 0; i < 200 && cl().Money() < want; i++) {
      g->sendCmd(protocol::Command{.Kind = 15});
      tick();
    }
    ASSERT_GE(cl().Money(), want);
  }
  int64_t equipped(uint64_t id, const std::string& c) {
    const loadout::ItemSet* s = cl().LoadoutFor(id);
    if (!s || !s->contains(c)) return -1;
    return s->at(c);
  }
  const snapshot::Ship* bot() {
    for (const snapshot::Ship& s : g->snap->Ships) {
      if (s.IsBot) return &s;
    }
    return nullptr;
  }
};

// The cheapest priced item of the category the hull may carry that the ship does not hold.
int64_t pickFor(Page& p, uint64_t ship, const std::string& hull, const std::string& c, bool signature) {
  const int64_t have = p.equipped(ship, c);
  int64_t best = -1;
  for (int64_t i : p.cat().AllowedIndices(c, catalogShipID(hull))) {
    if (i == have || p.cat().Items(c)[static_cast<size_t>(i)].Signature != signature) continue;
    if (p.cl().ItemPrice(c, i) <= 0) continue;
    if (best < 0 || p.cl().ItemPrice(c, i) < p.cl().ItemPrice(c, best)) best = i;
  }
  return best;
}
int64_t pickFor(Page& p, const std::string& c, bool signature) {
  return pickFor(p, p.g->playerID, p.g->playerShip()->HullType, c, signature);
}

TEST(ItemsPage, StageBuyAndSellBackThroughTheArena) {
  Page p;
  const uint64_t me = p.g->playerID;
  const int64_t idx = pickFor(p, "Gun", false);
  ASSERT_GE(idx, 0);
  const int64_t had = p.equipped(me, "Gun");
  const int64_t cost = p.cl().NetCost(me, "Gun", idx);
  p.fund(cost);
  const int64_t before = p.cl().Money();
  const auto logBefore = p.cl().PilotLog();
  p.openItems();

  p.click(p.card("Gun").rect);
  EXPECT_EQ(p.g->openDropdown, "Gun");
  p.click(p.rowOf("Gun", idx));
  EXPECT_TRUE(p.g->openDropdown.empty());
  EXPECT_EQ(p.g->staged.at("Gun"), idx);
  EXPECT_EQ(p.cl().Money(), before) << "staging sends nothing";
  EXPECT_EQ(p.equipped(me, "Gun"), had);

  p.click(cardActionRect(p.card("Gun")));
  ASSERT_TRUE(p.g->confirm);
  EXPECT_TRUE(p.g->openDropdown.empty()) << "BUY does not open the popup";
  EXPECT_EQ(p.g->confirm->idx, idx);
  EXPECT_EQ(p.g->confirm->name, p.cat().Items("Gun")[static_cast<size_t>(idx)].Name);
  p.click(p.confirmButton());
  EXPECT_FALSE(p.g->confirm);
  EXPECT_FALSE(p.g->staged.contains("Gun"));
  EXPECT_GT(p.g->slotFlash.at("Gun"), 0.45) << "the card flashes";
  EXPECT_EQ(p.cl().Money(), before - cost);
  EXPECT_EQ(p.equipped(me, "Gun"), idx);

  // Sold back from the popup at the rules' sell fraction, rounded to tens.
  const int64_t price = p.cl().ItemPrice("Gun", idx);
  const int64_t refund =
      static_cast<int64_t>(std::round(static_cast<double>(price) * p.cl().Rules().Prices.SellFrac / 10) * 10);
  ASSERT_GT(refund, 0);
  ASSERT_LT(refund, price);
  p.click(p.card("Gun").rect);
  p.click(p.popup("Gun").sell);
  ASSERT_TRUE(p.g->confirm);
  EXPECT_TRUE(p.g->confirm->sell);
  EXPECT_EQ(p.g->confirm->price, refund);
  EXPECT_EQ(p.g->confirm->name, p.cat().Items("Gun")[static_cast<size_t>(idx)].Name);
  EXPECT_EQ(p.g->openDropdown, "Gun") << "the popup stays under the dialog";
  // CANCEL only closes the dialog.
  p.click(confirmRects(p.g->itemsLayout().panel).right);
  EXPECT_FALSE(p.g->confirm);
  EXPECT_EQ(p.g->openDropdown, "Gun");
  p.click(p.popup("Gun").sell);
  p.click(p.confirmButton());
  EXPECT_FALSE(p.g->confirm);
  EXPECT_TRUE(p.g->openDropdown.empty());
  EXPECT_EQ(p.cl().Money(), before - cost + refund);
  EXPECT_EQ(p.equipped(me, "Gun"), -1);
  // Trades are not pilot's-log events: the log holds kills, deaths and prizes only.
  EXPECT_EQ(p.cl().PilotLog(), logBefore);
}

TEST(ItemsPage, TooFewCreditsChangeNothing) {
  Page p;
  const uint64_t me = p.g->playerID;
  // The dearest gun the hull may carry is beyond a fresh pilot.
  int64_t idx = -1;
  for (int64_t i : p.cat().AllowedIndices("Gun", catalogShipID(p.g->playerShip()->HullType))) {
    if (idx < 0 || p.cl().ItemPrice("Gun", i) > p.cl().ItemPrice("Gun", idx)) idx = i;
  }
  ASSERT_GE(idx, 0);
  const int64_t money = p.cl().Money();
  const int64_t had = p.equipped(me, "Gun");
  ASSERT_LT(money, p.cl().NetCost(me, "Gun", idx));
  p.openItems();
  // The BUY button says so and opens no dialog.
  p.click(p.card("Gun").rect);
  p.click(p.rowOf("Gun", idx));
  ASSERT_EQ(p.g->staged.at("Gun"), idx);
  p.click(cardActionRect(p.card("Gun")));
  EXPECT_FALSE(p.g->confirm);
  EXPECT_EQ(p.g->itemMsg, kNoCredits);
  // A purchase confirmed after the credits ran out leaves the dialog open and sends nothing.
  auto c = std::make_shared<confirmAction>();
  c->cat = "Gun";
  c->idx = idx;
  p.g->confirm = c;
  p.click(p.confirmButton());
  EXPECT_TRUE(p.g->confirm);
  EXPECT_TRUE(p.g->staged.contains("Gun"));
  EXPECT_FALSE(p.g->slotFlash.contains("Gun"));
  // Not even bypassing the page's checks gets it past the arena.
  protocol::Command raw{.Kind = 3};
  raw.ShipID = me;
  raw.Cat = "Gun";
  raw.Idx = idx;
  p.g->sendCmd(raw);
  p.tick();
  p.tick();
  EXPECT_EQ(p.cl().Money(), money);
  EXPECT_EQ(p.equipped(me, "Gun"), had);
}

TEST(ItemsPage, SignatureClashRefusedOnBothSides) {
  Page p;
  const uint64_t me = p.g->playerID;
  // Fit one Signature item through the arena (granting credits as needed), then try a second.
  std::string first, second;
  int64_t a = -1, b = -1;
  for (const std::string& c : p.cat().Categories()) {
    const int64_t i = pickFor(p, c, true);
    if (i < 0) continue;
    if (a < 0) {
      first = c;
      a = i;
    } else if (b < 0) {
      second = c;
      b = i;
    }
  }
  ASSERT_GE(b, 0);
  p.fund(p.cl().NetCost(me, first, a));
  ASSERT_TRUE(p.g->buyItem(me, first, a));
  p.tick();
  p.tick();
  ASSERT_EQ(p.equipped(me, first), a);
  p.fund(p.cl().NetCost(me, second, b));
  const int64_t money = p.cl().Money();
  const std::string blocker = p.cat().Items(first)[static_cast<size_t>(a)].Name;
  p.openItems();

  // The popup refuses to stage it and stays open with the reason.
  p.click(p.card(second).rect);
  p.click(p.rowOf(second, b));
  EXPECT_EQ(p.g->openDropdown, second);
  EXPECT_FALSE(p.g->staged.contains(second));
  EXPECT_EQ(p.g->itemMsg, signatureRefusal(blocker));

  // A purchase that reaches the dialog anyway (staged before the first was fitted) is refused
  // there: the page's message, no flash, the pick kept, nothing sent.
  p.key(Key::Escape);  // closes the popup, keeps the page
  ASSERT_EQ(p.g->menuPage, kPageItems);
  p.g->staged[second] = b;
  p.click(cardActionRect(p.card(second)));
  ASSERT_TRUE(p.g->confirm);
  p.click(p.confirmButton());
  EXPECT_FALSE(p.g->confirm);
  EXPECT_EQ(p.g->itemMsg, signatureRefusal(blocker));
  EXPECT_FALSE(p.g->slotFlash.contains(second));
  EXPECT_TRUE(p.g->staged.contains(second));
  EXPECT_EQ(p.cl().Money(), money);
  EXPECT_NE(p.equipped(me, second), b);
  // The arena refuses the second Signature item too.
  protocol::Command raw{.Kind = 3};
  raw.ShipID = me;
  raw.Cat = second;
  raw.Idx = b;
  p.g->sendCmd(raw);
  p.tick();
  p.tick();
  EXPECT_EQ(p.cl().Money(), money);
  EXPECT_NE(p.equipped(me, second), b);
}

TEST(ItemsPage, ABotIsFittedAndClearedAtOnceForFree) {
  Page p;
  ASSERT_TRUE(p.cl().Admin()) << "single player may fit its bots";
  const snapshot::Ship* bot = p.bot();
  ASSERT_NE(bot, nullptr);
  const uint64_t id = bot->ID;
  const std::string hull = bot->HullType;
  const int64_t idx = pickFor(p, id, hull, "Gun", false);
  ASSERT_GE(idx, 0);
  const int64_t money = p.cl().Money();
  // As the bots page opens it: the row's ship configured.
  p.key(Key::Escape);
  p.g->configShipID = id;
  p.g->menuPage = kPageItems;
  ASSERT_EQ(p.g->configTarget()->ID, id);

  p.click(p.card("Gun").rect);
  const itemPopupGeom pg = p.popup("Gun");
  EXPECT_NE(pg.idx.front(), -1) << "a bot's list has no (empty) row";
  p.click(p.rowOf("Gun", idx));
  EXPECT_TRUE(p.g->openDropdown.empty());
  EXPECT_TRUE(p.g->staged.empty()) << "nothing is staged for a bot";
  EXPECT_GT(p.g->slotFlash.at("Gun"), 0.45);
  EXPECT_EQ(p.equipped(id, "Gun"), idx);
  EXPECT_EQ(p.cl().Money(), money) << "a bot's items are free";

  // CLEAR empties the slot at once, with no dialog.
  p.click(p.card("Gun").rect);
  p.click(p.popup("Gun").sell);
  EXPECT_FALSE(p.g->confirm);
  EXPECT_TRUE(p.g->openDropdown.empty());
  EXPECT_EQ(p.equipped(id, "Gun"), -1);
  EXPECT_EQ(p.cl().Money(), money);
  EXPECT_EQ(p.g->configShipID, id);
}

}  // namespace
}  // namespace render
