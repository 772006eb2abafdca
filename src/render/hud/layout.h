// Where the HUD's panels go in a view of any size the game opens, 640 x 360 up to 3840 x 2160 and
// beyond, so that none ever covers another. Where the usual places fit (1280 x 720 and up) the
// panels keep them: the energy bar at the top centre, the weapon panel at the top left with the
// kill feed and chat below it, the stats panel and scoreboard at the top right, the minimap at the
// bottom right, the performance overlay at the bottom left. In a smaller view the bar narrows and
// moves beside the weapon panel or above it, the minimap shrinks to leave the scoreboard room,
// the mode line, banner, notice and tip stack in the room left, and chat and the kill feed show
// the lines that fit, chat wrapped to its column.
#pragma once

#include <string_view>
#include <vector>

namespace render::hud {

// A rectangle (x, y, w, h) in whole view pixels; empty when w or h is not positive.
struct area {
  int x = 0, y = 0, w = 0, h = 0;
  bool empty() const { return w <= 0 || h <= 0; }
  int right() const { return x + w; }
  int bottom() const { return y + h; }
  // Both non-empty and sharing at least one pixel.
  bool overlaps(const area& o) const {
    return !empty() && !o.empty() && x < o.right() && o.x < right() && y < o.bottom() && o.y < bottom();
  }
};

// What the frame shows that takes room; an element with no size or count is not shown.
struct scene {
  int viewW = 0, viewH = 0;
  double maxEnergy = 0;          // of the followed ship: the bar's length; 0 or less, no bar
  bool overlay = false;          // the performance overlay
  int modeRows = 0;              // mode name (1), and its status (2)
  int modeChars = 0;             // the longer of the two
  int bannerW = 0, bannerH = 0;  // the finished game's banner as it would be drawn
  int noticeChars = 0;
  std::string_view tip;          // the onboarding tip's text
  int commandChars = 0;          // a command being typed, with its cursor
  bool composing = false;        // a chat line being typed (not a command)
  int killLines = 0;             // kill feed lines
  int chatRows = 0;              // chat rows after wrapping to chatColumn, the newest last
};

// The panels' places. Texts are placed by their baseline, as the HUD draws them; each area holds
// the texts in it (a 7x13 line spans 11 pixels above its baseline and 2 below).
struct layout {
  area bar;                // the energy bar's frame, its pixels rounded outwards
  double barX = 0;        // the fill's left end, 3 px inside the frame
  double barScale = 0;    // pixels per unit of energy
  area weapon, stats, board, minimap, overlay;
  area mode;               // name at baseline mode.y + 11, status 16 below
  int modeCx = 0, modeChars = 0;  // centre line and characters that fit
  area banner, notice;
  int noticeChars = 0;    // characters that fit
  area command;            // "COMMAND" at baseline command.y + 11, the line 20 below
  int commandChars = 0;   // characters of the typed line that fit
  area tip;
  int tipChars = 0;       // characters of a tip row
  area kill;               // kill feed: killRows lines from baseline kill.y + 11, 22 apart
  int killRows = 0, killChars = 0;
  area chat;               // chatRows rows, the newest at baseline chatBase, 20 apart
  int chatBase = 0, chatRows = 0;
  area compose;            // the chat line being typed at baseline compose.y + 11
  int composeChars = 0;
  area hint;               // the key-hint line at the bottom centre (debug text, top-left placed)
  // Every area, for checks that none covers another.
  std::vector<area> all() const;
};

// The performance overlay's panel at the bottom left.
area overlayAt(int viewH);
// The left column's text width in characters, for wrapping chat before laying out.
int chatColumn(int viewW, int viewH);
layout layOut(const scene& s);

// s cut into rows of at most maxChars characters, at a blank where one lies in the row's second
// half (the blank dropped), else inside a word.
std::vector<std::string_view> wrapRows(std::string_view s, int maxChars);
// The last maxChars characters of s (the end being typed), or s when it fits.
std::string_view tailChars(std::string_view s, int maxChars);
// The first maxChars characters of s.
std::string_view headChars(std::string_view s, int maxChars);

}  // namespace render::hud
