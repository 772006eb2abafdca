// The stateful part of the kit: the keyboard focus ring and keyed dropdowns. Their state lives in
// the game object across ticks (the game object carries a KitState); pages rebuild their focus
// lists and dropdown lists every tick and every frame.
//
// Calling order within one page: the update runs runDropdowns first (a consumed press ends the
// page's input for that tick), then navKeys, then the clicked() tests of its widgets. The frame
// draws the widgets, then drawFocusRing, then any dialog or popup, and drawOpenDropdown last.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/image.h"

namespace ui {

using platform::Rect;

// One keyboard-focusable target of a page.
struct focusItem {
  Rect rect;
  std::function<void()> doAction;  // run when the target is activated from the keyboard
};

// One keyed dropdown of a page.
struct menuDD {
  std::string key;  // names the dropdown across frames, e.g. "video:res" or "bot:ship:3"
  Rect box;         // the closed dropdown
  std::vector<std::string> options;
  int selected = -1;  // the option shown as current; outside the list highlights none
  std::function<void(int)> onSelect;
};

// Option i of a dropdown: 24 pixels high, one every 26 pixels, as wide as the box, in option order
// from 2 pixels below the box. A list that would run past screenH opens upwards, ending 2 pixels
// above the box, and when it fits neither way it is shifted to end at screenH (never above y 0).
// screenH 0 leaves the list below the box whatever its length.
std::vector<Rect> ddOptionRects(const Rect& box, int n, int screenH = 0);

struct KitState {
  std::string openMenuDD;  // key of the open dropdown; empty when none is open
  int menuFocus = 0;       // index into the current page's focus list
  Rect focusRect;          // where the ring is drawn this frame; empty for none
  bool kbNav = false;      // the keyboard moved or used the focus since the cursor last moved
  int lastCurX = 0, lastCurY = 0;
  // Height of the screen the open list was last drawn on, so presses meet the options where they
  // were drawn; 0 until a list is drawn.
  mutable int ddScreenH = 0;
  bool ddPressHeld = false;  // the left press still held was taken by a list

  // Moves the focus with the arrows and Tab (no repeat), takes it back to the hovered item, and
  // runs the focused item on Enter (returning true). Sets focusRect while the keyboard leads.
  bool navKeys(const std::vector<focusItem>& items);
  void drawFocusRing(const platform::Image& dst) const;

  // On the tick the left button goes down: closes the open dropdown (choosing the option under
  // the cursor) or opens the one whose box is under it. True when the press was consumed, and
  // again on the tick its release comes: an option list lies over the widgets below it, so the
  // release that ends a choosing press is no click on what lies under the cursor.
  bool runDropdowns(const std::vector<menuDD>& dds);
  // The closed dropdown showing value (plain text).
  void ddButton(const platform::Image& dst, const Rect& box, std::string_view value, bool open) const;
  // The option list of the open dropdown, if it is in dds, kept on dst's height.
  void drawOpenDropdown(const platform::Image& dst, const std::vector<menuDD>& dds) const;
  // Where the open list of a dropdown with this box and n options lies on dst: drawOpenDropdown
  // draws it there and the next presses meet it there, so a page that tests the cursor against
  // an open list takes its options from here.
  std::vector<Rect> ddListRects(const platform::Image& dst, const Rect& box, int n) const;
};

}  // namespace ui
