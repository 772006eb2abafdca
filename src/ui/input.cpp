/*
 * Answers cursor, button and key questions by asking platform::CurrentInput afresh on each call,
 * so nothing is cached between calls.
 */
#include "ui/input.h"

#include "base/numconv.h"

namespace ui {

using platform::CurrentInput;
using platform::MouseButton;

int cursorX() { return base::SaturateCast<int>(CurrentInput().CursorX()); }
int cursorY() { return base::SaturateCast<int>(CurrentInput().CursorY()); }

bool leftJustPressed() { return CurrentInput().IsMouseButtonJustPressed(MouseButton::Left); }
bool leftHeld() { return CurrentInput().IsMouseButtonPressed(MouseButton::Left); }
bool leftJustReleased() { return CurrentInput().IsMouseButtonJustReleased(MouseButton::Left); }

// Stops at the first key that went down; an empty list gives false.
bool keyJust(std::initializer_list<platform::Key> keys) {
  for (platform::Key k : keys) {
    if (CurrentInput().IsKeyJustPressed(k)) return true;
  }
  return false;
}

}  // namespace ui
