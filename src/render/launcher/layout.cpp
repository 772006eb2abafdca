/*
 * Places the launcher's buttons, fields and overlay in whole pixels around the centre of the view.
 * The update and the drawing both call these functions, so nothing is cached and a resized view
 * takes effect on the next call. The page number picks the one group of rectangles that is filled;
 * the others keep their default, which is empty and so cannot be clicked.
 */
#include "render/launcher/layout.h"

#include "base/numconv.h"
#include "render/game.h"

namespace render {

namespace {

// Half the view, each side truncated to whole pixels first.
int half(double v) { return base::SaturateCast<int>(v) / 2; }

}  // namespace

lcLayout Game::launcherLayout() const {
  const int cx = half(viewW), cy = half(viewH);
  lcLayout l;
  switch (lcPage) {
    case 0: {
      // The shift is truncated to whole pixels before it is added, so the three buttons move
      // together and keep their width of 320.
      const int mx = cx + base::SaturateCast<int>(lcStyle.menuShift * viewW);
      l.homeSingle = {mx - 160, cy - 40, mx + 160, cy + 16};
      l.homeMulti = {mx - 160, cy + 34, mx + 160, cy + 90};
      l.homeQuit = {mx - 160, cy + 126, mx + 160, cy + 182};
      break;
    }
    case 1:
      l.mpOnline = {cx - 160, cy - 80, cx + 160, cy - 24};
      l.mpDirect = {cx - 160, cy - 6, cx + 160, cy + 50};
      l.mpHost = {cx - 160, cy + 68, cx + 160, cy + 124};
      l.mpBack = {cx - 160, cy + 160, cx + 160, cy + 216};
      // Filled even when no update is offered; launcherMulti checks needsUpdate before it tests a
      // click here.
      l.mpUpdate = {cx - 160, cy + 234, cx + 160, cy + 290};
      break;
    case 3:
      l.hostName = {cx - 260, cy - 120, cx - 10, cy - 80};
      l.hostPort = {cx + 10, cy - 120, cx + 260, cy - 80};
      l.hostMapCycle = {cx - 260, cy - 44, cx - 10, cy - 4};
      l.hostModeCycle = {cx + 10, cy - 44, cx + 260, cy - 4};
      l.hostBotsCycle = {cx - 260, cy + 32, cx - 10, cy + 72};
      l.hostMaxCycle = {cx + 10, cy + 32, cx + 260, cy + 72};
      l.hostStart = {cx - 260, cy + 152, cx - 10, cy + 204};
      l.hostBack = {cx + 10, cy + 152, cx + 260, cy + 204};
      break;
    default:  // the connect page, for 2 and any other number
      l.connAddr = {cx - 210, cy - 96, cx + 210, cy - 56};
      l.connName = {cx - 210, cy - 26, cx + 210, cy + 14};
      l.connToken = {cx - 210, cy + 44, cx + 90, cy + 84};
      l.connForget = {cx + 100, cy + 44, cx + 210, cy + 84};
      l.connGo = {cx - 210, cy + 146, cx - 10, cy + 198};
      l.connBack = {cx + 10, cy + 146, cx + 210, cy + 198};
      break;
  }
  return l;
}

lcConfirm Game::lcConfirmRects() const {
  const int cx = half(viewW), cy = half(viewH);
  lcConfirm c;
  c.panel = {cx - 230, cy - 86, cx + 230, cy + 86};
  // Measured from the panel where cancel is measured from the centre, yet both share a row: MaxY -
  // 56 is cy + 86 - 56 = cy + 30.
  c.forget = {c.panel.MinX + 24, c.panel.MaxY - 56, cx - 6, c.panel.MaxY - 16};
  c.cancel = {cx + 6, cy + 30, c.panel.MaxX - 24, cy + 70};
  return c;
}

}  // namespace render
