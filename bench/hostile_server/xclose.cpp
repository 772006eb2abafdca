/*
 * Sends one client message to a window over a display connection opened and closed within the
 * call.
 */
#include "hostile_server/xclose.h"

#include <X11/Xlib.h>

namespace hostile {

int CloseWindow(unsigned long window) {
  Display* d = XOpenDisplay(nullptr);
  if (!d) return 1;
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = window;
  e.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
  e.xclient.format = 32;
  e.xclient.data.l[0] = static_cast<long>(XInternAtom(d, "WM_DELETE_WINDOW", False));
  e.xclient.data.l[1] = CurrentTime;
  // An empty event mask makes the server deliver this to the client that created the window,
  // whatever events it selected.
  XSendEvent(d, window, False, NoEventMask, &e);
  XFlush(d);
  XCloseDisplay(d);
  return 0;
}

}  // namespace hostile
