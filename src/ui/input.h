// What the kit reads of the per-update input snapshot (platform::CurrentInput, advanced once
// before every update): the cursor in whole logical pixels, the left button and key edges.
// Presses shorter than one update still show for one update, and their release on the next.
#pragma once

#include <initializer_list>

#include "platform/input.h"

namespace ui {

// The cursor coordinates truncated toward zero (NaN counts as 0, far values saturate).
int cursorX();
int cursorY();
// The left button went down on this update, is held now, or was released on this update.
bool leftJustPressed();
bool leftHeld();
bool leftJustReleased();
// Any of the keys went down on this update; a held key does not repeat.
bool keyJust(std::initializer_list<platform::Key> keys);

}  // namespace ui
