#include "ui/hit.h"

#include <cmath>
#include <limits>

#include "ui/fixture_test.h"
#include "ui/input.h"

namespace ui {
namespace {

using Hit = KitFixture;

TEST_F(Hit, HoverIncludesMinAndExcludesMax) {
  const Rect r{10, 20, 30, 40};
  struct Case {
    double x, y;
    bool in;
  } cases[] = {
      {10, 20, true},      {29, 39, true},     {29.99, 39.99, true},  // truncated to 29, 39
      {30, 25, false},     {15, 40, false},    {9.99, 25, false},     {15, 19.5, false},
  };
  for (const Case& c : cases) {
    moveTo(c.x, c.y);
    EXPECT_EQ(hover(r), c.in) << c.x << "," << c.y;
  }
  moveTo(0.7, -0.7);  // (0, 0) after truncation toward zero
  EXPECT_TRUE(hover(Rect{0, 0, 1, 1}));
  EXPECT_FALSE(hover(Rect{-1, -1, 0, 0}));
  // An empty rectangle never hovers; neither does a cursor that is not a number.
  moveTo(5, 5);
  EXPECT_FALSE(hover(Rect{5, 5, 5, 6}));
  EXPECT_FALSE(hover(Rect{5, 5, 6, 5}));
  moveTo(std::nan(""), 1e300);
  EXPECT_EQ(cursorX(), 0);
  EXPECT_EQ(cursorY(), std::numeric_limits<int>::max());
}

TEST_F(Hit, ClickRegistersOnReleaseOverTheRectWhereverThePressBegan) {
  const Rect b{100, 100, 200, 130};
  // Press on the button, release outside: no click.
  moveTo(150, 110);
  leftDown();
  tick();
  EXPECT_TRUE(pressed(b));
  EXPECT_FALSE(clicked(b));
  moveTo(250, 110);
  leftUp();
  tick();
  EXPECT_FALSE(clicked(b));
  // Press outside, release on it: a click, on the release tick only.
  leftDown();
  tick();
  EXPECT_FALSE(pressed(b));
  moveTo(199, 129);
  tick();
  EXPECT_TRUE(pressed(b));
  EXPECT_FALSE(clicked(b));
  leftUp();
  tick();
  EXPECT_TRUE(clicked(b));
  EXPECT_FALSE(pressed(b));
  tick();
  EXPECT_FALSE(clicked(b));
}

TEST_F(Hit, AClickShorterThanOneUpdateIsNotLost) {
  const Rect b{0, 0, 50, 50};
  moveTo(10, 10);
  // Down and up between two updates (well inside 8.3 ms): the press shows on one update and the
  // release, hence the click, on the next.
  leftDown();
  leftUp();
  tick();
  EXPECT_TRUE(leftJustPressed());
  EXPECT_FALSE(clicked(b));
  tick();
  EXPECT_TRUE(clicked(b));
  tick();
  EXPECT_FALSE(clicked(b));
}

TEST_F(Hit, TheDialogBlockSilencesEveryHoverTest) {
  const Rect b{0, 0, 50, 50};
  moveTo(10, 10);
  leftDown();
  tick();
  setDialogOpen(true);
  EXPECT_FALSE(hover(b));
  EXPECT_FALSE(pressed(b));
  leftUp();
  tick();
  EXPECT_FALSE(clicked(b));
  // It holds until cleared, across updates.
  tick();
  EXPECT_TRUE(dialogOpen());
  EXPECT_FALSE(hover(b));
  setDialogOpen(false);
  EXPECT_TRUE(hover(b));
}

TEST_F(Hit, KeysCountOnTheUpdateTheyGoDownOnly) {
  using platform::Key;
  keyDown(Key::Tab);
  tick();
  EXPECT_TRUE(keyJust({Key::Up, Key::Tab}));
  EXPECT_FALSE(keyJust({Key::Up}));
  tick();
  EXPECT_FALSE(keyJust({Key::Tab}));  // held: no repeat
}

}  // namespace
}  // namespace ui
