// The in-game menu's shared records: the layout of the open page, the pending confirm dialog and
// the dialogs' geometry. Every page recomputes these each tick and each frame; nothing persists.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/color.h"
#include "platform/image.h"

namespace render {

using platform::Color;
using platform::Rect;

// Page numbers of the in-game menu (the game object's menuPage); any other value is the main page.
inline constexpr int kPageMain = 0;
inline constexpr int kPageItems = 1;
inline constexpr int kPageBots = 2;   // admins only
inline constexpr int kPageVideo = 3;
inline constexpr int kPageShips = 4;
inline constexpr int kPageLog = 5;
inline constexpr int kPageMode = 6;  // admins only

inline bool adminPage(int page) { return page == kPageBots || page == kPageMode; }

// Every page is a panel this wide, centred on the view, its top at y 110.
inline constexpr int kPanelW = 760;
inline constexpr int kPanelTop = 110;

inline constexpr Color kPanelFill{14, 16, 30, 245};
inline constexpr Color kPanelOutline{140, 146, 184, 255};
inline constexpr Color kTitleColor{220, 230, 255, 255};
inline constexpr Color kHeadingColor{150, 200, 255, 255};
// A refused action's words on its page.
inline constexpr Color kRefusedColor{235, 110, 110, 255};
// GIVE (TEST) refused: only single player hands out test credits.
inline constexpr const char* kGrantRefusedText = "Test credits are for single player only.";
// Credit amounts and the credits chart.
inline constexpr Color kGold{255, 225, 130, 255};

// One card of the ships page: its roster index and rectangle.
struct changeBtn {
  int idx = 0;
  Rect rect;
};

// The rectangles of the open page; pages without a field leave it empty.
struct menuRects {
  int x0 = 0;  // panel left
  Rect panel;
  Rect back;  // "<< BACK" of pages 2 to 6
  // Main page.
  Rect changeShip, loadout, pilotLog, spectate, video, grant, bots, reset, mode, resume, quit;
  int hintY = 0;
  // Ships page.
  int rows = 0;
  std::vector<changeBtn> cards;
  int descY = 0;
};

// A rectangle from its panel-relative x extent and absolute y extent.
inline Rect panelRect(int x0, int x1, int y0, int y1, int panelX) { return Rect{panelX + x0, y0, panelX + x1, y1}; }

// A pending confirmation: buy or sell an item, buy a hull, or reset progress.
struct confirmAction {
  bool sell = false;
  bool reset = false;
  bool hostReset = false;  // the LAN host's three-way reset; only together with reset
  std::string ship;        // hull key of a hull purchase
  std::string cat;         // item category of an item purchase or sale
  int64_t idx = 0;         // the item bought, or the item sold
  std::string name;        // display name of the item or hull
  int64_t price = 0;       // hull price, or the sale's refund; item purchases price when drawn
};

// The two-button dialog centred on a panel: box 360 x 150, CONFIRM on the left, CANCEL right.
struct confirmBox {
  Rect box, left, right;
};
confirmBox confirmRects(const Rect& panel);
// The LAN host's three-button reset dialog: box 400 x 224, buttons stacked.
struct confirmBox3 {
  Rect box, top, middle, bottom;
};
confirmBox3 confirmRects3(const Rect& panel);

// One-line descriptions of the hulls by key; empty for a key without one.
std::string_view hullBlurb(std::string_view hull);

}  // namespace render
