/*
 * Moves one focus through a page's items by mouse or keyboard. navKeys runs once per update,
 * settles menuFocus and leaves in focusRect what drawFocusRing outlines, which is empty unless the
 * keyboard is in use.
 */
#include "platform/vector.h"
#include "ui/draw.h"
#include "ui/hit.h"
#include "ui/input.h"
#include "ui/kit.h"

namespace ui {

using platform::Key;

bool KitState::navKeys(const std::vector<focusItem>& items) {
  focusRect = Rect{};
  if (items.empty()) return false;
  const int x = cursorX(), y = cursorY();
  // Any cursor movement switches back to mouse mode and hides the ring.
  if (x != lastCurX || y != lastCurY) {
    kbNav = false;
    lastCurX = x;
    lastCurY = y;
  }
  const int n = static_cast<int>(items.size());
  for (int i = 0; i < n; i++) {
    if (hover(items[static_cast<size_t>(i)].rect)) menuFocus = i;
  }
  // The index survives between calls, so it may lie past the end of a shorter list.
  if (menuFocus >= n) menuFocus = n - 1;
  if (menuFocus < 0) menuFocus = 0;
  if (keyJust({Key::Down, Key::Right, Key::Tab})) {
    menuFocus = (menuFocus + 1) % n;
    kbNav = true;
  } else if (keyJust({Key::Up, Key::Left})) {
    // Adding n keeps the remainder non-negative: from 0 of 4 items it gives 3.
    menuFocus = (menuFocus - 1 + n) % n;
    kbNav = true;
  }
  const focusItem& it = items[static_cast<size_t>(menuFocus)];
  if (keyJust({Key::Enter, Key::KPEnter})) {
    kbNav = true;
    if (it.doAction) it.doAction();
    // True reports that Enter was used, even by an item without an action; focusRect stays empty
    // for this update.
    return true;
  }
  if (kbNav) focusRect = it.rect;
  return false;
}

void KitState::drawFocusRing(const platform::Image& dst) const {
  if (focusRect.Empty()) return;
  strokeRect(dst, grow(focusRect, 3), Color{255, 225, 130, 255}, 2);
}

}  // namespace ui
