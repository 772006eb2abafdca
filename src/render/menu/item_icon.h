// Painted item icons: one motif per category whose proportions follow the item's modifiers,
// measured against the other items of its category, coloured by weapon level or rank, and
// starred when the item is Signature or Alien. Painted at three times the size on the icon
// canvas and reduced by 3.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "items/item.h"
#include "platform/color.h"
#include "render/game.h"
#include "ui/icon_canvas.h"

namespace render {

// What one pictogram is painted from.
struct iconSpec {
  double tier = 0.5;  // rank in the category, 0 first to 1 last
  bool signature = false;
  bool alien = false;
  int level = 1;  // weapon level of a gun or bomb, 1 otherwise
  double rate = 0.5;
  bool multi = false;
  bool bounce = false;
  double splash = 0.5;
  int shrap = 0;  // 0..6
  bool prox = false;
  bool mines = false;
  double energy = 0.5;
  double recharge = 0.5;
  double speed = 0.5;
  double thrust = 0.5;
  double burn = 0.5;
  double armBullet = 0.5;
  double armBomb = 0.5;
  double armShrap = 0.5;
  int boosts = 0;  // stat-point modifiers that are not zero
};

// Ranges of every item of the ranked list.
catRanges computeIconRanges(const std::vector<items::Item>& list);
// The item's spec: index and count give the tier, the ranges normalise its measures.
iconSpec specFor(int64_t index, size_t count, const items::Item& item, const catRanges& ranges);
// 0.5 when the range holds one distinct value or none, else the clamped position in it.
double iconNorm(double v, const iconMinMax& r);
// Tier low to middle below 0.5, middle to high from there.
platform::Color iconTierColor(double t);
// The level colour for guns and bombs, the tier colour for the rest.
platform::Color iconBodyColor(std::string_view cat, const iconSpec& s);
// A four-pointed sparkle with diagonals and a pale centre.
void iconStar(ui::iconCanvas& c, platform::Color col, double x, double y, double r);
// The size x size icon of a category's motif.
ui::iconImage drawItemIconRGBA(std::string_view cat, int size, const iconSpec& s);

// Each of R, G, B moved a fraction f of the way from a to b, truncated; alpha 255.
platform::Color iconMix(platform::Color a, platform::Color b, double f);

// The icon palette.
inline constexpr platform::Color kIconTierLow{96, 124, 178, 255};
inline constexpr platform::Color kIconTierMid{74, 200, 156, 255};
inline constexpr platform::Color kIconTierHigh{245, 186, 74, 255};
inline constexpr platform::Color kIconSignature{190, 116, 236, 255};
inline constexpr platform::Color kIconAlienAccent{92, 226, 234, 255};
inline constexpr platform::Color kIconAlienGlow{226, 96, 210, 255};
inline constexpr platform::Color kIconWhite{232, 238, 250, 255};
inline constexpr platform::Color kIconShadow{20, 24, 38, 255};
inline constexpr platform::Color kIconEmptyAccent{140, 146, 184, 255};

}  // namespace render
