// The items page (one ship's loadout: a hull wireframe with a card per item category) and its
// per-category item popup.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/image.h"

namespace render {

using platform::Rect;

// One category card; side below 1 is the left column.
struct itemCard {
  std::string cat;
  std::string label;
  Rect rect;
  double fx = 0, fy = 0;  // anchor on the hull picture, as fractions of its bounds
  int side = 0;
};

// The page's geometry, rebuilt on every call.
struct itemsLayoutRec {
  Rect panel;
  std::vector<itemCard> cards;
  Rect hull;
  int statsX = 0, statsY = 0;  // the stats column's left edge and title baseline
  Rect back;
};

// The popup of one category: its outline, one row per entry with the entry's catalog index
// (-1 for the "(empty)" row), and the sell (or clear) button.
struct itemPopupGeom {
  Rect popup;
  std::vector<Rect> rows;
  std::vector<int64_t> idx;
  Rect sell;
};

// The rectangle with its corners ordered.
Rect canonRect(int x0, int y0, int x1, int y1);
// A card's BUY button: 134 x 20 at its bottom.
Rect cardActionRect(const itemCard& c);
// The hull id of a hull key; 1 for an unknown key.
int64_t catalogShipID(const std::string& hull);

inline constexpr const char* kNoCredits = "Not enough credits for that purchase.";
std::string signatureRefusal(const std::string& blocker);

}  // namespace render
