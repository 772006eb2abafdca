// The pilot's log page's input: the scope and chart tabs, "<< BACK", and the list's wheel and
// scroll-bar drag.
#include <algorithm>
#include <vector>

#include "base/numconv.h"
#include "client/client.h"
#include "platform/input.h"
#include "render/game.h"
#include "render/menu/log_page.h"
#include "render/menu/menu.h"
#include "ui/hit.h"
#include "ui/input.h"
#include "ui/kit.h"

namespace render {

// Places the log page's parts and applies keys, clicks, wheel and drag to them. logLayout serves
// both input and drawing, so what is drawn is what can be hit. updateLogMenu tries the keys, then
// the tabs, then the list, and the results live in logScope, logChart and logScroll, which
// drawLogMenu reads.
logRects logLayout(int x0) {
  logRects l;
  l.panel = panelRect(0, kPanelW, kPanelTop, 690, x0);
  // Tabs are 232 wide with gaps of 8: 24 to 256, 264 to 496 and 504 to 736.
  for (int i = 0; i < 3; i++) l.scopeTabs[i] = panelRect(24 + 240 * i, 256 + 240 * i, 168, 194, x0);
  for (int i = 0; i < 4; i++) l.chartTabs[i] = panelRect(24 + 180 * i, 196 + 180 * i, 204, 232, x0);
  l.chart = panelRect(24, 736, 244, 430, x0);
  l.list = panelRect(24, 720, 444, 444 + kLogRows * kLogRowH, x0);
  l.track = panelRect(726, 736, 444, 444 + kLogRows * kLogRowH, x0);
  l.back = panelRect(24, 736, 622, 672, x0);
  return l;
}

void Game::updateLogMenu() {
  const logRects l = logLayout(menuLayout().x0);
  std::vector<ui::focusItem> items;
  items.reserve(8);
  // The order of this list is the order of the focus ring, with "<< BACK" at focus 0.
  items.push_back({l.back, [this] { menuPage = kPageMain, menuFocus = 0; }});
  for (int i = 0; i < 3; i++) items.push_back({l.scopeTabs[i], [this, i] { logScope = i, logScroll = 0; }});
  for (int i = 0; i < 4; i++) items.push_back({l.chartTabs[i], [this, i] { logChart = i; }});
  if (navKeys(items)) return;
  for (int i = 0; i < 3; i++) {
    if (ui::clicked(l.scopeTabs[i])) logScope = i, logScroll = 0;
  }
  for (int i = 0; i < 4; i++) {
    if (ui::clicked(l.chartTabs[i])) logChart = i;
  }
  // Comes after the scope tabs, so that the scroll is limited by the length of the newly chosen
  // list.
  scrollLogList(l.list, l.track);
  if (ui::clicked(l.back)) menuPage = kPageMain, menuFocus = 0;
}

void Game::scrollLogList(const Rect& list, const Rect& track) {
  const int64_t n = cl ? static_cast<int64_t>(scopedLog(cl->PilotLog(), logScope).size()) : 0;
  const int64_t maxScroll = std::max<int64_t>(0, n - kLogRows);
  // A positive wheel delta moves toward the newest rows; less than one notch does nothing.
  const double wheel = platform::CurrentInput().WheelY();
  if (wheel != 0 && (ui::hover(list) || ui::hover(track))) logScroll -= base::SaturateCast<int>(wheel);
  if (ui::leftJustPressed() && ui::hover(track)) logScrollDrag = true;
  // Only starting a drag needs the cursor on the track; it then lasts until the button is up.
  if (!ui::leftHeld()) logScrollDrag = false;
  if (logScrollDrag && maxScroll > 0) {
    const double at = static_cast<double>(ui::cursorY() - track.MinY) / track.H();
    // Adding 0.5 rounds to the nearest row: 81 pixels down a 162 pixel track with maxScroll 31
    // gives 16.
    logScroll = base::SaturateCast<int64_t>(at * static_cast<double>(maxScroll) + 0.5);
  }
  // Runs on every call, so a list that got shorter pulls the scroll back without any input.
  logScroll = std::max<int64_t>(0, std::min(logScroll, maxScroll));
}

}  // namespace render
