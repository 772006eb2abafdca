#include "ui/kit.h"

#include "ui/fixture_test.h"
#include "ui/input.h"

namespace ui {
namespace {

using platform::Key;
using Strings = std::vector<std::string>;

struct Focus : KitFixture {
  KitState k;
  std::vector<int> ran;
  // Three buttons in a column, 40 px apart.
  std::vector<focusItem> items(int n = 3) {
    std::vector<focusItem> out;
    for (int i = 0; i < n; i++) out.push_back({Rect{100, 100 + 40 * i, 300, 130 + 40 * i}, [this, i] { ran.push_back(i); }});
    return out;
  }
};

TEST_F(Focus, EmptyListLeavesNoRing) {
  k.focusRect = Rect{1, 1, 5, 5};
  tap(Key::Tab);
  EXPECT_FALSE(k.navKeys({}));
  EXPECT_TRUE(k.focusRect.Empty());
}

TEST_F(Focus, ArrowsAndTabMoveOnceAndWrap) {
  const auto list = items();
  moveTo(10, 10);
  struct Step {
    std::vector<Key> down;  // keys that go down before this update (and come up after it)
    int focus;
    bool ring;
  } steps[] = {
      {{}, 0, false},        // the cursor moved: no ring until the keyboard leads
      {{Key::Tab}, 1, true}, {{Key::Down}, 2, true}, {{Key::Right}, 0, true},  // forward, wrapping
      {{Key::Up}, 2, true},  {{Key::Left}, 1, true},                           // backward, wrapping
      {{Key::Down, Key::Up}, 2, true},                                         // Down wins
      {{Key::LeftShift, Key::Tab}, 0, true},                                   // Tab ignores Shift
      {{}, 0, true},                                                           // the ring stays
  };
  for (const Step& s : steps) {
    for (Key key : s.down) keyDown(key);
    tick();
    for (Key key : s.down) keyUp(key);
    EXPECT_FALSE(k.navKeys(list));
    EXPECT_EQ(k.menuFocus, s.focus);
    EXPECT_EQ(k.focusRect, s.ring ? list[static_cast<size_t>(s.focus)].rect : Rect{});
  }
  // Holding Tab moves the focus once.
  keyDown(Key::Tab);
  for (int i = 0; i < 5; i++) {
    tick();
    k.navKeys(list);
  }
  EXPECT_EQ(k.menuFocus, 1);
  // Moving the cursor hands the lead back to the mouse: no ring.
  keyUp(Key::Tab);
  moveTo(11, 10);
  tick();
  k.navKeys(list);
  EXPECT_TRUE(k.focusRect.Empty());
  EXPECT_TRUE(ran.empty());
}

TEST_F(Focus, TheHoveredItemTakesTheFocusBackEveryTick) {
  const auto list = items();
  moveTo(150, 185);  // on item 2
  tick();
  k.navKeys(list);
  EXPECT_EQ(k.menuFocus, 2);
  EXPECT_TRUE(k.focusRect.Empty());
  tap(Key::Down);
  k.navKeys(list);
  EXPECT_EQ(k.menuFocus, 0);
  EXPECT_EQ(k.focusRect, list[0].rect);
  tick();
  k.navKeys(list);
  EXPECT_EQ(k.menuFocus, 2);
  EXPECT_EQ(k.focusRect, list[2].rect);  // the cursor has not moved: the keyboard still leads
  // Enter runs the hovered item and leaves no ring on that tick; so does the keypad Enter.
  tap(Key::Enter);
  EXPECT_TRUE(k.navKeys(list));
  EXPECT_TRUE(k.focusRect.Empty());
  tap(Key::KPEnter);
  EXPECT_TRUE(k.navKeys(list));
  EXPECT_EQ(ran, (std::vector<int>{2, 2}));
  // Where two items overlap under the cursor the last one wins.
  std::vector<focusItem> overlap = {{Rect{0, 0, 50, 50}, nullptr}, {Rect{40, 40, 90, 90}, nullptr}};
  moveTo(45, 45);
  tick();
  k.navKeys(overlap);
  EXPECT_EQ(k.menuFocus, 1);
}

TEST_F(Focus, AShrunkListClampsTheFocus) {
  moveTo(0, 0);
  k.menuFocus = 7;
  tap(Key::Enter);
  EXPECT_TRUE(k.navKeys(items(3)));
  EXPECT_EQ(k.menuFocus, 2);
  k.menuFocus = -4;
  tick();
  k.navKeys(items(3));
  EXPECT_EQ(k.menuFocus, 0);
  EXPECT_EQ(ran, (std::vector<int>{2}));
}

TEST_F(Focus, RingIsTheFocusRectGrownBy3) {
  k.drawFocusRing(screen);
  EXPECT_TRUE(take().empty());
  k.focusRect = Rect{10, 20, 30, 40};
  k.drawFocusRing(screen);
  EXPECT_EQ(take(), (Strings{"StrokeRect 7,17,26,26,2 (255,225,130,255)"}));
}

struct Dropdowns : KitFixture {
  KitState k;
  std::vector<std::string> picked;
  std::vector<menuDD> list() {
    auto pick = [this](const std::string& key) { return [this, key](int i) { picked.push_back(key + ":" + std::to_string(i)); }; };
    return {
        {"video:res", Rect{100, 50, 200, 80}, {"1280x720", "1920x1080", "2560x1440"}, 1, pick("res")},
        {"video:cap", Rect{300, 50, 400, 80}, {"none", "720"}, 0, pick("cap")},
        {"empty", Rect{500, 50, 600, 80}, {}, 0, pick("empty")},
    };
  }
  // A click: the update that sees the press runs the dropdowns, the next one sees the release.
  bool press(double x, double y) {
    moveTo(x, y);
    leftDown();
    tick();
    const bool consumed = k.runDropdowns(list());
    leftUp();
    tick();
    return consumed;
  }
};

TEST_F(Dropdowns, OptionRects) {
  EXPECT_EQ(ddOptionRects(Rect{100, 50, 200, 80}, 3),
            (std::vector<Rect>{{100, 82, 200, 106}, {100, 108, 200, 132}, {100, 134, 200, 158}}));
  EXPECT_TRUE(ddOptionRects(Rect{100, 50, 200, 80}, 0).empty());
  // Without a screen height the list always opens below the box.
  EXPECT_EQ(ddOptionRects(Rect{0, 700, 10, 720}, 2).back(), (Rect{0, 748, 10, 772}));
}

TEST_F(Dropdowns, ListsStayOnTheScreen) {
  struct Case {
    Rect box;
    int n, screenH;
    Rect first, last;
  } cases[] = {
      // Ends exactly on the bottom edge: still below.
      {{0, 638, 10, 668}, 2, 720, {0, 670, 10, 694}, {0, 696, 10, 720}},
      // One pixel too long: opens upwards, option 0 at the top, ending 2 above the box.
      {{0, 639, 10, 669}, 2, 720, {0, 587, 10, 611}, {0, 613, 10, 637}},
      // A seventh-row box with a seven-option list.
      {{0, 560, 10, 590}, 7, 720, {0, 378, 10, 402}, {0, 534, 10, 558}},
      // Fits neither way: shifted to end on the bottom edge.
      {{0, 100, 10, 130}, 10, 300, {0, 42, 10, 66}, {0, 276, 10, 300}},
      // Taller than the screen: starts at the top.
      {{0, 100, 10, 130}, 20, 300, {0, 0, 10, 24}, {0, 494, 10, 518}},
  };
  for (const Case& c : cases) {
    const std::vector<Rect> r = ddOptionRects(c.box, c.n, c.screenH);
    ASSERT_EQ(r.size(), static_cast<size_t>(c.n));
    EXPECT_EQ(r.front(), c.first) << c.box.MinY << " n=" << c.n;
    EXPECT_EQ(r.back(), c.last) << c.box.MinY << " n=" << c.n;
  }
}

TEST_F(Dropdowns, APressMeetsTheListWhereItWasDrawn) {
  // A list near the bottom of a 720-pixel screen is drawn above its box and chosen there.
  std::vector<menuDD> dds = {{"bot:ship:6", Rect{100, 660, 200, 690}, {"a", "b", "c"}, 0,
                              [this](int i) { picked.push_back("ship:" + std::to_string(i)); }}};
  k.openMenuDD = "bot:ship:6";
  k.drawOpenDropdown(screen, dds);
  const Strings calls = take();
  ASSERT_FALSE(calls.empty());
  ASSERT_GE(calls.size(), 2u);
  EXPECT_EQ(calls[0], "FillRect 99,581,102,78 (22,24,34,255)");  // the backing of the whole list
  EXPECT_EQ(calls[1], "FillRect 100,582,100,24 (52,120,96,252)");
  moveTo(150, 635);  // option 2, the one just above the box
  leftDown();
  tick();
  EXPECT_TRUE(k.runDropdowns(dds));
  EXPECT_EQ(picked, (Strings{"ship:2"}));
  EXPECT_TRUE(k.openMenuDD.empty());
}

TEST_F(Dropdowns, PressesOpenChooseAndClose) {
  struct Step {
    double x, y;
    bool consumed;
    std::string open;
    Strings picked;
  } steps[] = {
      {10, 10, false, "", {}},                       // nothing under the cursor
      {150, 79, true, "video:res", {}},              // the box opens
      {150, 105, true, "", {"res:0"}},               // option 0 (its last row) chosen
      {350, 60, true, "video:cap", {"res:0"}},       // another box
      {350, 81, true, "", {"res:0"}},                // the 2-pixel gap under the box closes only
      {150, 60, true, "video:res", {"res:0"}},       //
      {350, 60, true, "", {"res:0"}},                // another dropdown's box closes, opens nothing
      {150, 60, true, "video:res", {"res:0"}},       //
      {150, 60, true, "", {"res:0"}},                // its own box closes it
      {150, 60, true, "video:res", {"res:0"}},       //
      {199, 157, true, "", {"res:0", "res:2"}},      // option 2's corner
      {550, 60, true, "empty", {"res:0", "res:2"}},  // no options: opens
      {550, 82, true, "", {"res:0", "res:2"}},       // and the next press closes it
  };
  for (const Step& s : steps) {
    EXPECT_EQ(press(s.x, s.y), s.consumed) << s.x << "," << s.y;
    EXPECT_EQ(k.openMenuDD, s.open) << s.x << "," << s.y;
    EXPECT_EQ(picked, s.picked) << s.x << "," << s.y;
  }
}

TEST_F(Dropdowns, OnlyTheTickTheButtonGoesDownActs) {
  moveTo(150, 60);
  leftDown();
  tick();
  EXPECT_TRUE(k.runDropdowns(list()));
  tick();  // still held
  EXPECT_FALSE(k.runDropdowns(list()));
  EXPECT_EQ(k.openMenuDD, "video:res");
  leftUp();
  tick();
  // The release of the press it took is swallowed, and changes nothing.
  EXPECT_TRUE(k.runDropdowns(list()));
  EXPECT_EQ(k.openMenuDD, "video:res");
  tick();
  EXPECT_FALSE(k.runDropdowns(list()));
  // A key left open by another page does not block opening one here.
  k.openMenuDD = "bot:ship:3";
  EXPECT_TRUE(press(350, 60));
  EXPECT_EQ(k.openMenuDD, "video:cap");
}

TEST_F(Dropdowns, OnlyTheReleaseOfATakenPressIsSwallowed) {
  // A press away from every list, and its release: neither is taken.
  auto pressAway = [this] {
    moveTo(10, 10);
    leftDown();
    tick();
    EXPECT_FALSE(k.runDropdowns(list()));
    leftUp();
    tick();
    EXPECT_FALSE(k.runDropdowns(list()));
    EXPECT_TRUE(leftJustReleased());
  };
  pressAway();
  // A taken press whose release this page never saw (the page changed while it was held) does
  // not swallow the release of the next press.
  EXPECT_TRUE(press(150, 60));  // opens
  EXPECT_TRUE(press(150, 60));  // closes
  pressAway();
}

TEST_F(Dropdowns, ClosedButtonIsPlainText) {
  const Rect box{100, 50, 200, 80};
  const Strings tail = {"StrokeRect 100,50,100,30,1.5 (140,146,184,255)",
                        "DrawText 110,70 \"\\x011280\" 7x13 (235,240,252,255)",
                        "DrawText 186,70 \"v\" 7x13 (150,158,188,255)"};
  struct Case {
    bool inside, open;
    std::string fill;
  } cases[] = {
      {false, false, "FillRect 100,50,100,30 (48,52,70,235)"},
      {true, false, "FillRect 100,50,100,30 (72,82,110,245)"},
      {false, true, "FillRect 100,50,100,30 (72,82,110,245)"},
  };
  for (const Case& c : cases) {
    moveTo(c.inside ? 100 : 99, 50);
    tick();
    k.ddButton(screen, box, "\x01" "1280", c.open);
    Strings want = {c.fill};
    want.insert(want.end(), tail.begin(), tail.end());
    EXPECT_EQ(take(), want) << c.inside << c.open;
  }
}

TEST_F(Dropdowns, OpenListMarksSelectedAndHovered) {
  k.drawOpenDropdown(screen, list());
  EXPECT_TRUE(take().empty());  // none open
  k.openMenuDD = "video:res";
  moveTo(150, 140);  // over option 2
  tick();
  k.drawOpenDropdown(screen, list());
  EXPECT_EQ(take(), (Strings{
                        "FillRect 99,81,102,78 (22,24,34,255)",  // opaque under the gaps too
                        "FillRect 100,82,100,24 (40,44,60,252)",
                        "StrokeRect 100,82,100,24,1 (140,146,184,255)",
                        "DrawText 110,99 \"1280x720\" 7x13 (225,230,245,255)",
                        "FillRect 100,108,100,24 (52,120,96,252)",
                        "StrokeRect 100,108,100,24,1 (140,146,184,255)",
                        "DrawText 110,125 \"1920x1080\" 7x13 (225,230,245,255)",
                        "FillRect 100,134,100,24 (64,72,96,252)",
                        "StrokeRect 100,134,100,24,1 (140,146,184,255)",
                        "DrawText 110,151 \"2560x1440\" 7x13 (225,230,245,255)",
                    }));
  // The selected option wins over hover; an empty list draws nothing.
  moveTo(150, 110);
  tick();
  k.drawOpenDropdown(screen, list());
  EXPECT_EQ(take()[4], "FillRect 100,108,100,24 (52,120,96,252)");
  k.openMenuDD = "empty";
  k.drawOpenDropdown(screen, list());
  EXPECT_TRUE(take().empty());
}

}  // namespace
}  // namespace ui
