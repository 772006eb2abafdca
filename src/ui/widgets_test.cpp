/*
 * Checks the widgets by the exact draw calls they make, recorded as text by the fixture. Each
 * table case places the cursor, sets the button where it matters and runs tick() so that the input
 * is current, then draws once and compares what take() returns. Order counts in these comparisons,
 * so swapping two draw calls in a widget fails a test even if the colours stay the same.
 */
#include "ui/widgets.h"

#include "ui/fixture_test.h"

namespace ui {
namespace {

using Strings = std::vector<std::string>;
using Widgets = KitFixture;

// The fill, the border and the first label character of a drawn button.
Strings head(Strings calls) {
  // Only ever shortens: resizing a shorter list up to 3 would pad it with empty strings and blur
  // what was really drawn.
  if (calls.size() > 3) calls.resize(3);
  return calls;
}

// Covers the priority of the states as well as their colours. The pressed fills follow from the
// fill below them, with fractions dropped: the hovered red 84 moves 35 percent of the way to 255,
// 84 + 59.85, and is expected as 143. The border changes with a press but not with hover.
TEST_F(Widgets, MenuButtonStates) {
  const Rect r{100, 200, 220, 236};  // "PLAY" is 28 px wide: x = 100 + 92 / 2, baseline 200 + 18 + 5
  struct Case {
    const char* name;
    bool inside, held, dialog, active, disabled;
    Strings want;
  } cases[] = {
      {"normal", false, false, false, false, false,
       {"FillRect 100,200,120,36 (48,52,70,235)", "StrokeRect 100,200,120,36,1.5 (140,146,184,255)",
        "DrawText 146,223 \"P\" 7x13 (255,255,255,255)"}},
      {"hovered", true, false, false, false, false,
       {"FillRect 100,200,120,36 (84,96,128,245)", "StrokeRect 100,200,120,36,1.5 (140,146,184,255)",
        "DrawText 146,223 \"P\" 7x13 (255,255,255,255)"}},
      {"pressed", true, true, false, false, false,
       {"FillRect 100,200,120,36 (143,151,172,245)", "StrokeRect 100,200,120,36,1.5 (205,214,245,255)",
        "DrawText 146,224 \"P\" 7x13 (255,255,255,255)"}},
      {"held outside", false, true, false, false, false,
       {"FillRect 100,200,120,36 (48,52,70,235)", "StrokeRect 100,200,120,36,1.5 (140,146,184,255)",
        "DrawText 146,223 \"P\" 7x13 (255,255,255,255)"}},
      {"active", false, false, false, true, false,
       {"FillRect 100,200,120,36 (52,120,96,245)", "StrokeRect 100,200,120,36,1.5 (140,146,184,255)",
        "DrawText 146,223 \"P\" 7x13 (255,255,255,255)"}},
      {"active hovered", true, false, false, true, false,
       {"FillRect 100,200,120,36 (52,120,96,245)", "StrokeRect 100,200,120,36,1.5 (140,146,184,255)",
        "DrawText 146,223 \"P\" 7x13 (255,255,255,255)"}},
      {"active pressed", true, true, false, true, false,
       {"FillRect 100,200,120,36 (123,167,151,245)", "StrokeRect 100,200,120,36,1.5 (205,214,245,255)",
        "DrawText 146,224 \"P\" 7x13 (255,255,255,255)"}},
      {"disabled pressed", true, true, false, true, true,
       {"FillRect 100,200,120,36 (28,30,40,220)", "StrokeRect 100,200,120,36,1.5 (140,146,184,255)",
        "DrawText 146,223 \"P\" 7x13 (110,114,132,255)"}},
      {"pressed under a dialog", true, true, true, false, false,
       {"FillRect 100,200,120,36 (48,52,70,235)", "StrokeRect 100,200,120,36,1.5 (140,146,184,255)",
        "DrawText 146,223 \"P\" 7x13 (255,255,255,255)"}},
  };
  for (const Case& c : cases) {
    // Probes the right edge, which is exclusive: 219.5 truncates to 219, the last column inside,
    // and 220 is already outside. Row 235 is likewise the last one of the button.
    moveTo(c.inside ? 219.5 : 220, 235);
    // The same fixture serves all the cases, so the button is set both ways and no press carries
    // over from the case before.
    if (c.held) leftDown(); else leftUp();
    tick();
    // Set on each pass, false included. With a dialog open the button is expected to look normal
    // even though the cursor is on it and the button is held.
    setDialogOpen(c.dialog);
    drawMenuButton(screen, r, "PLAY", c.active, c.disabled);
    const Strings calls = take();
    // Fill, border and one call for each of the four letters; head() drops the last three letters,
    // so this count is what notices a missing one.
    EXPECT_EQ(calls.size(), 6u) << c.name;
    EXPECT_EQ(head(calls), c.want) << c.name;
  }
}

// Labels are not clipped or shrunk to fit, so a wide one sticks out equally on both sides, give or
// take the rounding.
TEST_F(Widgets, LabelsAreCentredWithCreditWidthAndMayStartLeftOfTheButton) {
  drawMenuButton(screen, Rect{0, 0, 20, 31}, "ABCDEFG", false, false);  // 49 px: (20 - 49) / 2 = -14
  Strings calls = take();
  ASSERT_EQ(calls.size(), 9u);
  EXPECT_EQ(calls[2], "DrawText -14,20 \"A\" 7x13 (255,255,255,255)");
  // The seventh letter starts six advances of 7 pixels after the first: -14 + 42 = 28. The
  // baseline is 15 + 5, as half of 31 rounds down.
  EXPECT_EQ(calls[8], "DrawText 28,20 \"G\" 7x13 (255,255,255,255)");
  // A price label: the coin counts 14.
  drawMenuButton(screen, Rect{0, 0, 100, 30}, "BUY " + std::string("\x01") + "50", false, false);
  calls = take();
  EXPECT_EQ(calls[2], "DrawText 22,20 \"B\" 7x13 (255,255,255,255)");  // (100 - 56) / 2
  // Calls 2 to 5 are "B", "U", "Y" and the space, so the coin comes at 6. It starts at 22 + 4 * 7
  // = 50, and its centre lies 6 pixels right of that and 5 above the baseline.
  EXPECT_EQ(calls[6], "StrokeCircle 56,15,4.400000095367432,1.100000023841858 (255,225,90,255) aa");
}

// A one-letter label makes the whole drawing three calls, so the lists are compared in full.
// Pressing lightens the hover fill by 0.3: red 150 + 31.5 is expected as 181.
TEST_F(Widgets, DangerButtonStates) {
  const Rect r{10, 10, 80, 40};  // "X": x = 10 + 63 / 2, baseline 10 + 15 + 5
  struct Case {
    bool inside, held;
    Strings want;
  } cases[] = {
      {false, false,
       {"FillRect 10,10,70,30 (96,36,42,235)", "StrokeRect 10,10,70,30,1.5 (220,110,110,255)",
        "DrawText 41,30 \"X\" 7x13 (255,220,220,255)"}},
      {true, false,
       {"FillRect 10,10,70,30 (150,52,60,245)", "StrokeRect 10,10,70,30,1.5 (220,110,110,255)",
        "DrawText 41,30 \"X\" 7x13 (255,220,220,255)"}},
      {true, true,
       {"FillRect 10,10,70,30 (181,112,118,245)", "StrokeRect 10,10,70,30,1.5 (255,185,185,255)",
        "DrawText 41,31 \"X\" 7x13 (255,220,220,255)"}},
  };
  for (const Case& c : cases) {
    // Probes the top left corner, which is inclusive: column 10 is inside and 9 is not.
    moveTo(c.inside ? 10 : 9, 10);
    if (c.held) leftDown(); else leftUp();
    tick();
    drawDangerButton(screen, r, "X");
    EXPECT_EQ(take(), c.want) << c.inside << c.held;
  }
}

// The knob comes after the three track shapes so that it lies on top, and "On" or "Off" is a
// single DrawText, unlike button labels, which take one call per character. Hover lightens the
// track by 0.25, 52 + 50.75 giving 102, and leaves the knob alone.
TEST_F(Widgets, ToggleSwitchPill) {
  struct Case {
    Rect r;
    bool on, inside;
    Strings want;
  } cases[] = {
      {{300, 400, 400, 440}, true, false,
       {"FillRect 311,409,24,22 (52,120,96,255) aa", "FillCircle 311,420,11 (52,120,96,255) aa",
        "FillCircle 335,420,11 (52,120,96,255) aa", "FillCircle 335,420,8 (235,238,248,255) aa",
        "DrawText 356,424 \"On\" 7x13 (150,220,160,255)"}},
      {{300, 400, 400, 440}, false, false,
       {"FillRect 311,409,24,22 (64,70,92,255) aa", "FillCircle 311,420,11 (64,70,92,255) aa",
        "FillCircle 335,420,11 (64,70,92,255) aa", "FillCircle 311,420,8 (235,238,248,255) aa",
        "DrawText 356,424 \"Off\" 7x13 (150,158,188,255)"}},
      // Hover counts over the whole rectangle, far right of the pill too.
      {{300, 400, 400, 440}, true, true,
       {"FillRect 311,409,24,22 (102,153,135,255) aa", "FillCircle 311,420,11 (102,153,135,255) aa",
        "FillCircle 335,420,11 (102,153,135,255) aa", "FillCircle 335,420,8 (235,238,248,255) aa",
        "DrawText 356,424 \"On\" 7x13 (150,220,160,255)"}},
      // Shorter than the pill: (9 - 22) / 2 truncates to -6.
      {{0, 100, 10, 109}, false, false,
       {"FillRect 11,94,24,22 (64,70,92,255) aa", "FillCircle 11,105,11 (64,70,92,255) aa",
        "FillCircle 35,105,11 (64,70,92,255) aa", "FillCircle 11,105,8 (235,238,248,255) aa",
        "DrawText 56,109 \"Off\" 7x13 (150,158,188,255)"}},
  };
  for (const Case& c : cases) {
    // Pixel (399, 439) is the last one inside the 300..400 by 400..440 rectangle, well away from
    // the pill; column 500 is outside all the rectangles.
    moveTo(c.inside ? 399 : 500, 439);
    tick();
    drawToggleSwitch(screen, c.r, c.on);
    EXPECT_EQ(take(), c.want) << c.on << c.inside;
  }
}

}  // namespace
}  // namespace ui
