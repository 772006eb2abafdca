// The launcher's rectangles, computed afresh on every update and every frame from the view size,
// so the update tests exactly what the drawing draws. Pages: 0 home, 1 multiplayer, 2 connect,
// 3 host; only the current page's rectangles are filled.
#pragma once

#include "platform/image.h"

namespace render {

using platform::Rect;

struct lcLayout {
  // Home (its column shifted sideways by the theme).
  Rect homeSingle, homeMulti, homeQuit;
  // Multiplayer.
  Rect mpOnline, mpDirect, mpHost, mpBack, mpUpdate;
  // Connect.
  Rect connAddr, connName, connToken, connForget, connGo, connBack;
  // Host.
  Rect hostName, hostPort, hostMapCycle, hostModeCycle, hostBotsCycle, hostMaxCycle, hostStart, hostBack;
};

// The FORGET PILOT overlay: its panel and its two buttons.
struct lcConfirm {
  Rect panel, forget, cancel;
};

}  // namespace render
