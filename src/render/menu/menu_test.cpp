// The in-game menu driven as a player drives it: clicks and keys on the main page, the ships
// page and the confirm dialogs, against a hand-played server; what was sent and where the menu is.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "render/menu/menu_fixture_test.h"
#include "ui/hit.h"

namespace render::menutest {
namespace {

using step = std::function<void(MenuRig&)>;

// The key is captured by value because the step runs long after this call has returned. One press
// takes two updates, down and up.
step press(Key k) {
  return [k](MenuRig& r) { r.key(k); };
}
// Naming the button by member pointer lets the case table be written before a rig exists. The
// layout is asked for only when the step runs, so it is that of the page the earlier steps led to.
step clickOn(Rect menuRects::*field) {
  return [field](MenuRig& r) { r.click(r.layout().*field); };
}
// A failed assertion leaves only this lambda: the case is marked as failed, but its remaining
// steps still run.
step clickCard(size_t i) {
  return [i](MenuRig& r) {
    const menuRects l = r.layout();
    ASSERT_LT(i, l.cards.size());
    r.click(l.cards[i].rect);
  };
}
// The buttons of the two-button dialog and of the three-way reset on the open page's panel.
step clickDialog(Rect confirmBox::*field) {
  return [field](MenuRig& r) { r.click(confirmRects(r.layout().panel).*field); };
}
step clickDialog3(Rect confirmBox3::*field) {
  return [field](MenuRig& r) { r.click(confirmRects3(r.layout().panel).*field); };
}
// Parks the pointer in the corner, outside the panel, so that the keyboard steps that follow do
// not run with it resting on a button.
step restCursor() {
  return [](MenuRig& r) { r.in.OnCursor(2, 2); };
}

// "1 warbird", "14 bench": the kind and the argument that matters to the menu.
std::string describe(const protocol::Command& c) {
  // Only kinds 1 and 2 add the hull and only kind 14 adds the bench flag, so a reset reads as
  // plain "16".
  std::string s = std::to_string(c.Kind);
  if (c.Kind == 1 || c.Kind == 2) s += " " + c.Hull;
  if (c.Kind == 14) s += c.Benched ? " bench" : " unbench";
  return s;
}

// One row of the table. The last three fields have defaults, so a row that ends early expects an
// open menu, page 0 and no pending confirmation.
struct menuCase {
  const char* name;
  Peer peer;
  std::vector<step> steps;
  std::vector<std::string> sent;
  bool open = true;  // the menu is still open
  int page = 0;
  bool confirm = false;
};

Peer admin() { return Peer{.admin = true}; }
// The default peer has 500 credits, too few for the javelin in these cases, while 5000 buys it.
Peer rich() { return Peer{.money = 5000}; }
// The reset button needs the admin flag. The other two make the peer a host that runs its own
// arena, which gets the three-way dialog.
Peer lanHost() { return Peer{.admin = true, .hosted = true, .localPump = true}; }

TEST(Menu, ClicksAndKeysSendCommandsAndMoveBetweenPages) {
  const std::vector<menuCase> cases = {
      {"an owned hull's card equips it and resumes, without re-teaming",
       {}, {clickOn(&menuRects::changeShip), clickCard(0)}, {"1 warbird"}, false},
      {"an unowned hull opens the buy dialog; too few credits send nothing",
       {}, {clickOn(&menuRects::changeShip), clickCard(1), clickDialog(&confirmBox::left)}, {}, true, 4, true},
      {"cancel drops the dialog and stays on the ships page",
       {}, {clickOn(&menuRects::changeShip), clickCard(1), clickDialog(&confirmBox::right)}, {}, true, 4},
      {"escape drops the dialog and keeps the page",
       {}, {clickOn(&menuRects::changeShip), clickCard(1), press(Key::Escape)}, {}, true, 4},
      {"an affordable purchase buys, then equips in the same tick, and closes the menu",
       rich(), {clickOn(&menuRects::changeShip), clickCard(1), clickDialog(&confirmBox::left)},
       {"2 javelin", "1 javelin"}, false},
      {"the ships page's back button returns to the main page",
       {}, {clickOn(&menuRects::changeShip), clickOn(&menuRects::back)}, {}, true, 0},
      {"Down then Enter on the ships page acts like a click on the second card",
       {}, {clickOn(&menuRects::changeShip), restCursor(), press(Key::Down), press(Key::Enter)}, {}, true, 4, true},
      {"a digit of an unowned hull shows the ships page",
       {}, {press(Key::D2)}, {}, true, 4},
      {"a digit of an owned hull swaps to it and resumes",
       {}, {press(Key::D1)}, {"1 warbird"}, false},
      {"digits past the roster and the keypad's digits do nothing",
       {}, {press(Key::D4), press(Key::KP1), press(Key::KP2)}, {}, true, 0},
      {"S spectates; S again returns to the ship",
       {}, {press(Key::S), press(Key::Escape), press(Key::S)}, {"14 bench", "14 unbench"}, false},
      {"the spectate button spectates",
       {}, {clickOn(&menuRects::spectate)}, {"14 bench"}, false},
      {"resume closes the menu and sends nothing",
       {}, {clickOn(&menuRects::resume)}, {}, false},
      {"loadout opens the items page",
       {}, {clickOn(&menuRects::loadout)}, {}, true, 1},
      {"pilot's log opens the log page, and its back button returns",
       {}, {clickOn(&menuRects::pilotLog), clickOn(&menuRects::back)}, {}, true, 0},
      {"M does nothing for a player without admin rights",
       {}, {press(Key::M)}, {}, true, 0},
      {"M opens the game-mode page for an admin",
       admin(), {press(Key::M)}, {}, true, 6},
      {"an admin page falls back to the main page without admin rights",
       {}, {[](MenuRig& r) { r.g.menuPage = kPageBots; }, [](MenuRig& r) { r.tick(); }}, {}, true, 0},
      {"manage bots opens the bots page, escape returns",
       admin(), {clickOn(&menuRects::bots), press(Key::Escape)}, {}, true, 0},
      {"the test grant sends its command",
       admin(), {clickOn(&menuRects::grant)}, {"15"}, true, 0},
      {"the reset asks first; its confirm resets and stays on the main page",
       admin(), {clickOn(&menuRects::reset), clickDialog(&confirmBox::left)}, {"16"}, true, 0},
      {"while the reset dialog is up the main page's buttons are dead",
       admin(), {clickOn(&menuRects::reset), clickOn(&menuRects::changeShip)}, {}, true, 0, true},
      {"Q quits even with a dialog up",
       admin(), {clickOn(&menuRects::reset), press(Key::Q)}, {}, true, 0, true},
      {"a LAN host's reset of its guests",
       lanHost(), {clickOn(&menuRects::reset), clickDialog3(&confirmBox3::top)}, {"23"}, true, 0},
      {"a LAN host's reset of its own account",
       lanHost(), {clickOn(&menuRects::reset), clickDialog3(&confirmBox3::middle)}, {"16"}, true, 0},
      {"a LAN host's cancel",
       lanHost(), {clickOn(&menuRects::reset), clickDialog3(&confirmBox3::bottom)}, {}, true, 0},
  };
  for (const menuCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A new rig for each case keeps pages, confirmations and credits from leaking into the next.
    // Its constructor has already drained the join traffic, so only what the steps cause is
    // compared.
    MenuRig r(c.peer);
    r.openMenu();
    for (const step& s : c.steps) s(r);
    std::vector<std::string> sent;
    for (const auto& cmd : r.commands()) sent.push_back(describe(cmd));
    // Comparing whole lists checks the order too, and an empty list proves that nothing was sent.
    EXPECT_EQ(sent, c.sent);
    EXPECT_EQ(r.g.menuOpen, c.open);
    // The page is compared only while the menu is open, so rows that close it leave the page at
    // its default.
    if (c.open) {
      EXPECT_EQ(r.g.menuPage, c.page);
    }
    EXPECT_EQ(r.g.confirm != nullptr, c.confirm);
  }
}

// The first update of the key press only raises the quit flag. The second runs the hook and
// returns the termination status, which the rig keeps in last.
TEST(Menu, QuitEndsTheLoopOnTheNextUpdateThroughTheShutdownHook) {
  MenuRig r;
  int hooks = 0;
  r.g.SetShutdownHook([&] { hooks++; });
  r.openMenu();
  r.key(Key::Q);  // the second update of the key runs the hook
  EXPECT_TRUE(r.last.error().Is(platform::Termination()));
  EXPECT_EQ(hooks, 1);
}

TEST(Menu, SpectatingHandsOverAndBack) {
  MenuRig r;
  // Camera offsets other than zero make the check of the free camera's start meaningful: it must
  // be the offset plus half the view on each axis.
  r.g.camX = 100;
  r.g.camY = 50;
  r.openMenu();
  r.key(Key::S);
  EXPECT_TRUE(r.g.freeCam);
  // No ship is controlled while spectating, yet the focus stays on ship 1.
  EXPECT_EQ(r.g.controlledID, 0u);
  EXPECT_EQ(r.g.focusID, 1u);
  // The free camera starts at the centre of the view.
  EXPECT_DOUBLE_EQ(r.g.camFreeX, 100 + r.g.viewW / 2);
  EXPECT_DOUBLE_EQ(r.g.camFreeY, 50 + r.g.viewH / 2);
  // Spectating closed the menu, so it has to be opened again before its button label can be drawn.
  r.openMenu();
  r.draw();
  EXPECT_TRUE(r.drewLabel("RETURN TO YOUR SHIP"));
  // A quick swap while spectating rejoins: the ship is out of play.
  r.key(Key::D1);
  // The hull is equipped before the ship returns to play. Without spectating, the same digit sends
  // only "1 warbird".
  std::vector<std::string> sent;
  for (const auto& cmd : r.commands()) sent.push_back(describe(cmd));
  EXPECT_EQ(sent, (std::vector<std::string>{"14 bench", "1 warbird", "14 unbench"}));
  EXPECT_FALSE(r.g.freeCam);
  EXPECT_EQ(r.g.controlledID, 1u);
}

TEST(Menu, OutOfAnEliminationGameNothingIsSentAndTheMenuStays) {
  MenuRig r;
  // The server benches the ship here without the player having asked for it, which is what the
  // game takes as elimination. The two ticks let the game take in the snapshot before the flag is
  // checked.
  r.world.Ships[0].Benched = true;
  r.snapshot();
  r.tick();
  r.tick();
  ASSERT_TRUE(r.g.eliminated);
  r.openMenu();
  r.key(Key::D1);
  r.click(r.layout().changeShip);
  // Cards exist only in the ships page's layout, so indexing them relies on the click before
  // having opened that page.
  r.click(r.layout().cards[0].rect);
  EXPECT_TRUE(r.commands().empty());
  EXPECT_TRUE(r.g.menuOpen);
}

TEST(Menu, APendingConfirmCarriedToAnotherPageBlocksItsMouseUntilEscape) {
  // Admin rights are needed because M opens the mode page for admins only.
  MenuRig r(admin());
  r.openMenu();
  r.click(r.layout().changeShip);
  r.click(r.layout().cards[1].rect);
  ASSERT_TRUE(r.g.confirm);
  r.key(Key::M);  // the menu keys keep the confirm
  ASSERT_EQ(r.g.menuPage, kPageMode);
  // The dialog flag is read only after a draw, both here and after Escape.
  r.draw();
  EXPECT_TRUE(ui::dialogOpen()) << "the mode page does not draw the hull dialog, so hover stays off";
  r.click(r.layout().back);
  EXPECT_EQ(r.g.menuPage, kPageMode);
  // Escape is spent on the confirmation and leaves the mode page open, which is why the back
  // button can then be clicked.
  r.key(Key::Escape);
  EXPECT_FALSE(r.g.confirm);
  r.draw();
  EXPECT_FALSE(ui::dialogOpen());
  r.click(r.layout().back);
  EXPECT_EQ(r.g.menuPage, kPageMain);
}

// No client is attached, so every page must cope with having no client and no snapshot. The loop
// also takes -1 and 7, which are no page numbers and count as the main page.
TEST(Menu, EveryPageDrawsWithoutAClientToo) {
  Game g;
  platform::Recorder rec;
  platform::ScopedRenderer scope(&rec);
  platform::Input in;
  platform::ScopedInput inScope(&in);
  const platform::Image screen = platform::NewImage(1280, 720);
  g.muted = true;
  g.menuOpen = true;
  for (int page = -1; page <= 7; page++) {
    g.menuPage = page;
    in.BeginTick();
    g.updateMenu();
    g.drawMenu(screen);
  }
  EXPECT_FALSE(rec.Calls().empty());
}

}  // namespace
}  // namespace render::menutest
