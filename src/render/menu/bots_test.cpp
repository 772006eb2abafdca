// The bots page driven as an admin drives it, against a hand-played server: the commands each
// control sends, scrolling a long roster, the gear sliders, what the page draws and its footer.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "base/format.h"
#include "render/menu/bots_layout.h"
#include "render/menu/menu_fixture_test.h"
#include "ui/hit.h"
#include "ui/kit.h"

namespace render::menutest {
namespace {

using platform::Call;
using platform::CallOp;

snapshot::Ship newBot(uint64_t id) {
  snapshot::Ship b;
  b.ID = id;
  b.Pilot = base::Sprintf("Bot%d", id);
  b.Name = "Javelin";
  b.HullType = "javelin";
  b.PersonaName = "Ace";
  b.IsBot = true;
  b.Alive = true;
  b.Freq = 1;
  b.Energy = b.Stats.MaxEnergy = 900;
  return b;
}

// An admin on the bots page over the own ship (id 1) and `bots` bots (ids 2, 3, ...).
struct BotsRig : MenuRig {
  explicit BotsRig(int bots, const std::function<void(snapshot::World&)>& edit = nullptr) : MenuRig(Peer{.admin = true}) {
    for (int i = 0; i < bots; i++) world.Ships.push_back(newBot(static_cast<uint64_t>(i + 2)));
    if (edit) edit(world);
    snapshot();
    openMenu();
    g.menuPage = kPageBots;
    in.OnCursor(2, 2);
    tick();
    commands();
  }
  botsRects rects() const { return g.botsLayout(); }
  // The rectangles of a visible row (its ship pointer is good until the next tick).
  pilotRow row(size_t r) const {
    const botsRects l = rects();
    EXPECT_LT(r, l.rows.size());
    return r < l.rows.size() ? l.rows[r] : pilotRow{};
  }
  void button(int b, bool down) { in.OnMouseButton(b, down); }
  // One press and release of a mouse button at (x, y), each held for a tick.
  void pressAt(int x, int y, int b = 0) {
    in.OnCursor(x, y);
    button(b, true);
    tick();
    button(b, false);
    tick();
  }
  // The client's next pilot state: the own ship and each bot's gear.
  void gear(uint64_t id, double tier, double target, double heat, bool manual) {
    loadout::State s = state(500, {"warbird"});
    loadout::ShipState b;
    b.ID = id;
    b.Tier = tier;
    b.TierTarget = target;
    b.Heat = heat;
    b.Manual = manual;
    s.Ships.push_back(b);
    pilotState(s);
    tick();
  }
  // A second join answer with other rules or rights (the client takes the newest).
  void rejoin(bool admin, double heatToRung) {
    protocol::JoinAck ack = joinAck({.admin = admin});
    ack.Rules.Bots.HeatToRung = heatToRung;
    sendJoin(ack);
  }
  std::vector<std::string> sent() {
    std::vector<std::string> out;
    for (const protocol::Command& c : commands()) {
      std::string s = std::to_string(c.Kind);
      if (c.ShipID) s += " #" + std::to_string(c.ShipID);
      if (c.Kind == 5) s += " " + std::to_string(c.Freq);
      if (c.Kind == 6) s += " " + c.Persona;
      if (c.Kind == 7) s += " " + c.Hull;
      if (c.Kind == 14) s += c.Benched ? " bench" : " unbench";
      if (c.Kind == 21) s += base::Sprintf(" %v", c.Value);
      out.push_back(s);
    }
    return out;
  }
};

using step = std::function<void(BotsRig&)>;

step clickTop(Rect botsRects::*field) {
  return [field](BotsRig& r) { r.click(r.rects().*field); };
}
step clickRow(size_t row, Rect pilotRow::*field) {
  return [row, field](BotsRig& r) { r.click(r.row(row).*field); };
}
// The freq stepper: left of its middle, right of it, or the right button anywhere.
step stepFreq(size_t row, int side) {
  return [row, side](BotsRig& r) {
    const Rect f = r.row(row).freq;
    const int mid = f.MinX + f.W() / 2;
    if (side < 0) r.pressAt(mid - 1, f.MinY + 5);
    if (side > 0) r.pressAt(mid, f.MinY + 5);
    if (side == 0) r.pressAt(f.MinX + 2, f.MinY + 5, 1);
  };
}
step editShip(size_t i, const std::function<void(snapshot::Ship&)>& f) {
  return [i, f](BotsRig& r) {
    f(r.world.Ships.at(i));
    r.snapshot();
    r.tick();
  };
}
// Opens a row's dropdown and picks option i.
step choose(size_t row, Rect pilotRow::*box, int i) {
  return [row, box, i](BotsRig& r) {
    const Rect b = r.row(row).*box;
    r.click(b);
    r.click(ui::ddOptionRects(b, i + 1)[static_cast<size_t>(i)]);
  };
}

struct botsCase {
  const char* name;
  int bots;
  std::vector<step> steps;
  std::vector<std::string> sent;
  int page = kPageBots;
  bool open = true;
};

TEST(BotsPage, EachControlSendsItsCommand) {
  const std::vector<botsCase> cases = {
      {"the bulk buttons", 1,
       {clickTop(&botsRects::remove), clickTop(&botsRects::add), clickTop(&botsRects::randomize),
        clickTop(&botsRects::split), clickTop(&botsRects::scramble)},
       {"10", "9", "11", "12", "13"}},
      {"without bots the disabled buttons still send", 0,
       {clickTop(&botsRects::remove), clickTop(&botsRects::randomize)}, {"10", "11"}},
      {"a benched player at -1 steps to 98 on the left, 0 on the right, 98 with the right button", 0,
       {editShip(0, [](snapshot::Ship& s) { s.Freq = -1; }), stepFreq(0, -1), stepFreq(0, 1), stepFreq(0, 0)},
       {"5 #1 98", "5 #1 0", "5 #1 98"}},
      {"freq 99 steps up to 0 and freq 0 down to 99, on a bot too", 1,
       {editShip(0, [](snapshot::Ship& s) { s.Freq = 99; }), editShip(1, [](snapshot::Ship& s) { s.Freq = 0; }),
        stepFreq(0, 1), stepFreq(1, -1)},
       {"5 #1 0", "5 #2 99"}},
      {"ON/OFF benches a bot and does nothing on a player", 1,
       {clickRow(1, &pilotRow::toggle),
        [](BotsRig& r) {
          snapshot::Ship other = r.world.Ships[0];
          other.ID = 9;
          r.world.Ships.push_back(other);
          r.snapshot();
          r.tick();
        },
        clickRow(2, &pilotRow::toggle)},
       {"8 #2"}},
      {"a hull from the dropdown", 1, {choose(1, &pilotRow::shipBtn, 2)}, {"7 #2 spider"}},
      {"a persona from the dropdown", 1, {choose(1, &pilotRow::persona, 6)}, {"6 #2 Rookie"}},
      {"WATCH spectates a bot and closes the menu", 1, {clickRow(1, &pilotRow::btn)}, {"14 bench"}, kPageBots, false},
      {"WATCH on a benched bot does nothing", 1,
       {editShip(1, [](snapshot::Ship& s) { s.Benched = true; }), clickRow(1, &pilotRow::btn)}, {}},
      {"CONTROL on the flown ship only closes the menu", 1, {clickRow(0, &pilotRow::btn)}, {}, kPageBots, false},
      {"Enter on the focused row's button does what a click does", 1,
       {[](BotsRig& r) { r.key(Key::Down); }, [](BotsRig& r) { r.key(Key::Enter); }}, {"14 bench"}, kPageBots,
       false},
      {"back returns to the main page", 1, {clickTop(&botsRects::back)}, {}, kPageMain},
  };
  for (const botsCase& c : cases) {
    SCOPED_TRACE(c.name);
    BotsRig r(c.bots);
    for (const step& s : c.steps) s(r);
    EXPECT_EQ(r.sent(), c.sent);
    EXPECT_EQ(r.g.menuOpen, c.open);
    if (c.open) {
      EXPECT_EQ(r.g.menuPage, c.page);
    }
  }
}

TEST(BotsPage, GearModeFlipsBetweenAutomaticAndPinned) {
  BotsRig r(1);
  r.gear(2, 0.4, 0.63, 0, false);
  r.click(r.row(1).gearMode);
  EXPECT_EQ(r.sent(), (std::vector<std::string>{"21 #2 0.63"})) << "AUTO pins where the bot was heading";
  r.gear(2, 0.63, 0.63, 0, true);
  r.draw();
  EXPECT_TRUE(filled(r, r.row(1).gearMode, {52, 120, 96, 245})) << "MAN, drawn active";
  r.click(r.row(1).gearMode);
  EXPECT_EQ(r.sent(), (std::vector<std::string>{"20 #2"}));
}

TEST(BotsPage, NameOpensTheItemsPageOnThatShip) {
  BotsRig r(2);
  r.g.openDropdown = "Gun";
  r.g.staged = {{"Gun", 2}};
  r.g.itemMsg = "old";
  r.g.confirm = nullptr;
  r.click(r.row(2).nameRect);
  EXPECT_EQ(r.g.menuPage, kPageItems);
  EXPECT_EQ(r.g.configShipID, 3u);
  ASSERT_NE(r.g.configTarget(), nullptr);
  EXPECT_EQ(r.g.configTarget()->ID, 3u) << "the items page configures the chosen bot";
  EXPECT_TRUE(r.g.openDropdown.empty());
  EXPECT_TRUE(r.g.openMenuDD.empty());
  EXPECT_TRUE(r.g.staged.empty());
  EXPECT_TRUE(r.g.itemMsg.empty());
  EXPECT_FALSE(r.g.confirm);
  EXPECT_TRUE(r.sent().empty());
}

std::vector<uint64_t> shownIDs(const BotsRig& r) {
  std::vector<uint64_t> ids;
  for (const pilotRow& row : r.rects().rows) ids.push_back(row.ship->ID);
  return ids;
}

TEST(BotsPage, ALongRosterScrollsSevenRowsAtATime) {
  {
    BotsRig r(6);  // 7 ships: every one has a row, no bar, no scrolling
    r.in.OnScroll(0, -3);
    r.tick();
    EXPECT_EQ(r.g.pilotScroll, 0);
    EXPECT_TRUE(r.rects().scrollBar.Empty());
    EXPECT_EQ(shownIDs(r).size(), 7u);
  }
  BotsRig r(11);  // 12 ships, ids 1 to 12
  r.in.OnScroll(0, -3);
  r.tick();
  EXPECT_EQ(shownIDs(r), (std::vector<uint64_t>{4, 5, 6, 7, 8, 9, 10}));
  r.in.OnScroll(0, -3);
  r.tick();
  EXPECT_EQ(r.rects().first, 5) << "stops with the last seven";
  r.in.OnScroll(0, 0.5);  // a touch pad's part of a step
  r.tick();
  EXPECT_EQ(r.rects().first, 5);

  const Rect bar = r.rects().scrollBar;
  ASSERT_FALSE(bar.Empty());
  r.in.OnCursor(bar.MinX + 2, bar.MinY + 1);
  r.button(0, true);
  r.tick();
  EXPECT_EQ(r.rects().first, 0) << "thumb at the top";
  r.in.OnCursor(bar.MinX + 2, bar.MaxY + 40);  // dragging past the bar's end
  r.tick();
  EXPECT_EQ(r.rects().first, 5) << "thumb at the bottom";
  r.button(0, false);
  r.tick();
  EXPECT_FALSE(r.g.scrollDrag);
  r.in.OnCursor(bar.MinX + 2, bar.MinY + 1);
  r.tick();
  EXPECT_EQ(r.rects().first, 5) << "the thumb follows only while dragged";
}

// The tiers the slider sent, as whole percentages.
std::vector<int> tiersSent(BotsRig& r) {
  std::vector<int> out;
  for (const protocol::Command& c : r.commands()) {
    EXPECT_EQ(c.Kind, 21);
    EXPECT_EQ(c.ShipID, 2u);
    out.push_back(static_cast<int>(std::lround(c.Value * 100)));
  }
  return out;
}

TEST(BotsPage, ASliderDraggedAcrossSendsEachStepOnceAndEndsOnTheLastValue) {
  BotsRig r(1);
  const Rect s = r.row(1).gearSlide;
  const int y = s.MinY + 4;
  r.in.OnCursor(s.MinX, y);
  r.button(0, true);
  r.tick();
  // A slow pass, each step held a while, then past the far end and still there.
  for (int k = 1; k <= 20; k++) {
    r.in.OnCursor(s.MinX + (s.W() * k + 10) / 20, y);
    for (int t = 0; t < 15; t++) r.tick();
  }
  r.in.OnCursor(s.MaxX + 50, y);
  for (int t = 0; t < 30; t++) r.tick();
  std::vector<int> want;
  for (int k = 0; k <= 20; k++) want.push_back(5 * k);
  EXPECT_EQ(tiersSent(r), want);

  // A fast pass back, one step a tick, released over "+": the value the drag ended on goes out
  // with the release, and the release clicks nothing.
  for (int x = s.MaxX; x >= s.MinX + s.W() / 4; x -= 5) {
    r.in.OnCursor(x, y);
    r.tick();
  }
  const std::vector<int> fast = tiersSent(r);
  EXPECT_LE(fast.size(), 3u) << "a fast drag is paced";
  const Rect add = r.rects().add;
  r.in.OnCursor(add.MinX + 5, add.MinY + 5);
  r.button(0, false);
  r.tick();
  r.tick();
  const std::vector<int> last = tiersSent(r);
  ASSERT_FALSE(last.empty());
  EXPECT_EQ(last.back(), 25) << "the slider's value when the cursor left it";
  EXPECT_EQ(r.g.gearDragID, 0u);
}

void drawPage(BotsRig& r) {
  r.rec.Reset();
  r.g.drawBotsMenu(r.screen);
}

TEST(BotsPage, AManyBotRosterIsDrawnInsideItsPanel) {
  BotsRig r(40, [](snapshot::World& w) {
    w.Ships[3].Alive = false;
    w.Ships[3].RespawnTimer = 1e300;
    w.Ships[4].Benched = true;
    w.Ships[0].Energy = 1e300;  // whatever a server sends, the row stays a line
  });
  r.gear(2, 1e300, -1e300, 1e300, false);
  r.in.OnScroll(0, 2);  // up past the top
  r.tick();
  drawPage(r);
  const botsRects l = r.rects();
  ASSERT_EQ(l.rows.size(), 7u);
  for (const Call& k : r.rec.Calls()) {
    ASSERT_GE(k.Args.size(), 2u) << k.String();
    const float x = k.Args[0], y = k.Args[1];
    EXPECT_TRUE(x >= l.panel.MinX - 1 && y >= l.panel.MinY - 1 && y <= l.panel.MaxY + 1) << k.String();
    if (k.Op == CallOp::DrawText) {
      EXPECT_LE(x + 7.0f * static_cast<float>(k.Text.size()), l.panel.MaxX) << k.String();
    } else if (k.Args.size() >= 4) {
      EXPECT_LE(x + k.Args[2], l.panel.MaxX + 1) << k.String();
      EXPECT_LE(y + k.Args[3], l.panel.MaxY + 1) << k.String();
    }
  }
  EXPECT_TRUE(r.drewText("MANAGE BOTS   (40/100)"));
  EXPECT_TRUE(r.drewText("You  (Warbird)   9223372036854775807/1000  [FLYING]"));
  EXPECT_TRUE(r.drewText("Bot4  99999s"));
  EXPECT_TRUE(r.drewText("Bot5  benched"));
  // Gear beyond 0..1 fills the slider and no more; its target marker sits at the start.
  const Rect slide = l.rows[1].gearSlide;
  EXPECT_TRUE(filled(r, slide, {74, 92, 128, 255}));
  EXPECT_TRUE(filled(r, Rect{slide.MinX - 2, slide.MinY - 2, slide.MinX + 2, slide.MaxY + 2}, {120, 170, 226, 255}));
  // The thumb: 7 x 350 / 41 = 59 pixels tall, at the top of the bar.
  EXPECT_TRUE(filled(r, Rect{l.x0 + 745, 216, l.x0 + 751, 275}, {120, 132, 168, 255}));
  r.in.OnScroll(0, -100);
  r.tick();
  drawPage(r);
  EXPECT_TRUE(filled(r, Rect{l.x0 + 745, 507, l.x0 + 751, 566}, {120, 132, 168, 255})) << "and at its bottom";
}

TEST(BotsPage, TopButtonsDimWhereTheyCannotAct) {
  constexpr platform::Color kDisabled{28, 30, 40, 220};
  {
    BotsRig r(0);
    drawPage(r);
    EXPECT_TRUE(r.drewText("MANAGE BOTS   (0/100)"));
    EXPECT_TRUE(filled(r, r.rects().remove, kDisabled));
    EXPECT_TRUE(filled(r, r.rects().randomize, kDisabled));
    EXPECT_FALSE(filled(r, r.rects().add, kDisabled));
  }
  BotsRig r(100);
  drawPage(r);
  EXPECT_TRUE(filled(r, r.rects().add, kDisabled));
  EXPECT_FALSE(filled(r, r.rects().remove, kDisabled));
}

TEST(BotsPage, DropdownsShowTheBotsHullAndPersona) {
  BotsRig r(2, [](snapshot::World& w) {
    w.Ships[1].PersonaName = "";
    w.Ships[2].Name = "Mystery";
  });
  botsRects l = r.rects();
  const std::vector<ui::menuDD> dds = r.g.botDropdowns(l);
  ASSERT_EQ(dds.size(), 4u) << "two a bot, none for the player";
  EXPECT_EQ(dds[0].key, "bot:ship:1");
  EXPECT_EQ(dds[0].options, (std::vector<std::string>{"Warbird", "Javelin", "Spider"}));
  EXPECT_EQ(dds[0].selected, 1);
  EXPECT_EQ(dds[1].key, "bot:persona:1");
  EXPECT_EQ(dds[1].selected, 0) << "an empty persona is the first one";
  EXPECT_EQ(dds[2].selected, -1) << "a hull name off the roster highlights nothing";
  EXPECT_EQ(dds[3].selected, 1);
  drawPage(r);
  EXPECT_TRUE(r.drewText("Balanced"));
}

// The footer's lines, top down, joined by a blank: drawn at the page's left text edge on the
// footer baseline and the line above it.
std::string footer(BotsRig& r) {
  drawPage(r);
  const int x = r.rects().x0 + 24;
  std::string out;
  for (const Call& k : r.rec.Calls()) {
    if (k.Op != CallOp::DrawText || k.Args.size() < 2 || k.Args[0] != x) continue;
    if (k.Args[1] != 575 && k.Args[1] != 588) continue;
    out += (out.empty() ? "" : " ") + k.Text;
  }
  return out;
}

TEST(BotsPage, FooterExplainsWhatTheCursorIsOn) {
  BotsRig r(2);
  EXPECT_EQ(footer(r),
            "AUTO bots match your gear (~0%) and rank up when farmed; drag a slider to pin one MANUAL. Click a name "
            "to set its items.");
  r.moveTo(r.row(1).persona);
  EXPECT_EQ(footer(r), "Ace - Skilled all-rounder - sharp aim, picks its shots, presses any edge.");
  r.click(r.row(1).persona);  // its list open: the option under the cursor
  r.moveTo(ui::ddOptionRects(r.row(1).persona, 7)[6]);
  EXPECT_EQ(footer(r), "Rookie - Low skill - shaky aim and timid, an easy opponent.");
  r.key(Key::Escape);

  r.gear(2, 0.4, 0.7, 7, true);
  r.moveTo(r.row(1).nameRect);
  EXPECT_EQ(footer(r), "Bot2: MANUAL gear pinned at 70% (click AUTO to let it adapt again)");

  struct rungCase {
    double heatToRung, tier, target;
    std::string want;
  };
  const std::vector<rungCase> rungs = {
      {0, 0.5, 0.6, "Bot2: AUTO gear 50%, target 60% - ranking up under pressure (1/3 kills to next rung)"},
      {2, 0.5, 0.49, "Bot2: AUTO gear 50%, target 49% - matched to opponents (1/2 kills to next rung)"},
      {-1, 0.5, 0.3, "Bot2: AUTO gear 50%, target 30% - easing back down (kills do not rank bots up on this server)"},
  };
  for (const rungCase& c : rungs) {
    SCOPED_TRACE(c.heatToRung);
    r.rejoin(true, c.heatToRung);
    r.gear(2, c.tier, c.target, 7, false);
    r.moveTo(r.row(1).gearSlide);
    EXPECT_EQ(footer(r), c.want);
  }
}

// The seventh row's AI list would run off a 720 px screen and opens upwards: the footer and the
// presses follow the options where they are drawn.
TEST(BotsPage, AnUpwardListIsHoveredWhereItIsDrawn) {
  BotsRig r(6);
  const Rect box = r.row(6).persona;
  r.click(box);
  ASSERT_EQ(r.g.openMenuDD, "bot:persona:6");
  const std::vector<Rect> drawn = ui::ddOptionRects(box, 7, r.screen.Bounds().MaxY);
  ASSERT_LT(drawn.back().MaxY, box.MinY) << "the list lies above its box";
  drawPage(r);
  EXPECT_TRUE(filled(r, drawn[1], {52, 120, 96, 252})) << "the bot's persona, Ace, drawn highlighted";

  r.moveTo(drawn[3]);
  EXPECT_EQ(footer(r), "Sniper - Patient marksman - holds long range and waits for clean shots.");
  // Below the box, where a downward list would lie, is the back button: no option there.
  r.moveTo(r.rects().back);
  EXPECT_EQ(footer(r),
            "AUTO bots match your gear (~0%) and rank up when farmed; drag a slider to pin one MANUAL. Click a name "
            "to set its items.");
  r.click(drawn[3]);
  EXPECT_EQ(r.sent(), (std::vector<std::string>{"6 #7 Sniper"}));
}

// The footer wraps inside the panel, between the rows and the back button, and an open list
// that reaches over it covers it.
TEST(BotsPage, TheFooterStaysInsideThePanelUnderAnOpenList) {
  BotsRig r(6);
  drawPage(r);
  const botsRects l = r.rects();
  std::vector<const Call*> lines;
  for (const Call& k : r.rec.Calls()) {
    if (k.Op == CallOp::DrawText && k.Args.size() >= 2 && k.Args[0] == l.x0 + 24 && k.Args[1] > 560) {
      lines.push_back(&k);
    }
  }
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_TRUE(drawnAt(lines[0], l.x0 + 24, 575));
  EXPECT_TRUE(drawnAt(lines[1], l.x0 + 24, 588));
  for (const Call* k : lines) EXPECT_LE(l.x0 + 24 + 7 * static_cast<int>(k->Text.size()), l.x0 + 736) << k->Text;

  // The sixth row's AI list opens downwards over the footer's line: drawn after it.
  const Rect box = r.row(5).persona;
  r.click(box);
  drawPage(r);
  const Rect first = ui::ddOptionRects(box, 7, r.screen.Bounds().MaxY)[0];
  ASSERT_GT(first.MinY, box.MaxY);
  size_t text = 0, list = 0;
  const std::vector<Call>& calls = r.rec.Calls();
  for (size_t i = 0; i < calls.size(); i++) {
    const Call& k = calls[i];
    if (k.Op == CallOp::DrawText && k.Args.size() >= 2 && k.Args[1] == 588) text = i;
    if (k.Op == CallOp::FillRect && k.Args.size() >= 2 && k.Args[0] == first.MinX && k.Args[1] == first.MinY) list = i;
  }
  ASSERT_GT(text, 0u);
  EXPECT_GT(list, text) << "the open list is drawn last";
}

TEST(BotsPage, NeverShownWithoutAdminRights) {
  BotsRig r(1);
  r.rejoin(false, 3);
  r.tick();  // the page's update ran before the rights went, the frame after it
  drawPage(r);
  EXPECT_FALSE(r.drewLabel("MANAGE BOTS")) << "the frame falls back to the main page";
  EXPECT_TRUE(r.drewText("PAUSED"));
  r.tick();
  EXPECT_EQ(r.g.menuPage, kPageMain);
  EXPECT_EQ(r.g.menuFocus, 0);
}

}  // namespace
}  // namespace render::menutest
