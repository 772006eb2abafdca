// Rectangle hit tests against the cursor, and the confirm dialog's hover block.
#pragma once

#include "platform/image.h"

namespace ui {

using platform::Rect;

// The one process-wide hover block: while it is set every hover test reports false, the
// launcher's and the play screen's included. The in-game menu's frame sets it to whether a
// confirm dialog is pending before drawing any page; the confirm dialog clears it just before
// drawing its own buttons. It keeps its value between frames.
bool dialogOpen();
void setDialogOpen(bool open);

// (x, y) inside r: Min inclusive, Max exclusive, so an empty rectangle contains nothing.
inline bool contains(const Rect& r, int x, int y) { return r.MinX <= x && x < r.MaxX && r.MinY <= y && y < r.MaxY; }
// The cursor inside r and no hover block.
bool hover(const Rect& r);
// hover, and the left button was released on this update (wherever the press began).
bool clicked(const Rect& r);
// hover, and the left button is held now.
bool pressed(const Rect& r);

}  // namespace ui
