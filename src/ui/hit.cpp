/*
 * Answers cursor tests behind one shared flag: clicked and pressed both go through hover, so the
 * flag silences them too, while plain contains ignores it.
 */
#include "ui/hit.h"

#include "ui/input.h"

namespace ui {

namespace {
bool g_dialogOpen = false;
}  // namespace

bool dialogOpen() { return g_dialogOpen; }
void setDialogOpen(bool open) { g_dialogOpen = open; }

bool hover(const Rect& r) { return !g_dialogOpen && contains(r, cursorX(), cursorY()); }
bool clicked(const Rect& r) { return hover(r) && leftJustReleased(); }
bool pressed(const Rect& r) { return hover(r) && leftHeld(); }

}  // namespace ui
