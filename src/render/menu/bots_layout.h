// The bots page's geometry: seven roster rows at a time under the bulk buttons, with a scroll bar
// once the snapshot holds more ships than that, plus the page's small text tables.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/image.h"
#include "snapshot/world.h"

namespace render {

using platform::Rect;

inline constexpr int kBotRows = 7;        // rows shown at once
inline constexpr int kMaxBots = 100;      // the arena adds none past this
inline constexpr int kScrollTop = 216;    // the scroll bar's extent
inline constexpr int kScrollBottom = 566;

// One visible roster row: the snapshot ship (read in place for this tick or frame only) and its
// controls.
struct pilotRow {
  const snapshot::Ship* ship = nullptr;
  int top = 0;  // the row's top edge
  Rect nameRect, btn, toggle, freq, persona, shipBtn, gearMode, gearSlide;
};

struct botsRects {
  int x0 = 0;
  Rect panel, back;
  int titleY = 174, headerY = 200, footerY = 588;
  Rect remove, add, randomize, split, scramble;  // "-", "+", "RANDOMIZE ITEMS", "2 TEAMS", "RND TEAMS"
  std::vector<pilotRow> rows;
  int first = 0;  // index in the snapshot's ship list of the first row
  int ships = 0;
  Rect scrollBar;  // empty unless there are more ships than rows
};

// The first row shown: scroll limited to 0 .. ships - 7 (0 with 7 ships or fewer).
int64_t clampScroll(int64_t scroll, int64_t ships);
// A 0..1 tier as a whole percentage: the integer part of 100 x + 0.5, saturated.
int64_t pctTier(double x);
// The slider value at cursor x: the fraction along the slider in steps of 0.05.
double sliderValue(const Rect& slide, int cursorX);
// The persona's one-line description; empty for a name without one.
std::string_view personaBlurb(std::string_view persona);

}  // namespace render
