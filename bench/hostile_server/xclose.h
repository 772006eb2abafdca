// Asks an X window to close, as a window manager's close button does (WM_DELETE_WINDOW): the
// program decides what a close means. Apart from the rest, since Xlib's macros clash with ours.
#pragma once

namespace hostile {
// 0 when the request was sent; 1 without a display.
int CloseWindow(unsigned long window);
}  // namespace hostile
