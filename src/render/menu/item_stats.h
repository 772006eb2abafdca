// The items page's statistics column: the resolved loadouts it compares and the four row kinds
// it draws them with.
#pragma once

#include <string>
#include <string_view>

#include "items/apply.h"
#include "loadout/views.h"
#include "platform/color.h"
#include "platform/image.h"
#include "sim/records.h"

namespace render {

// One set of statistics the panel prints: the ship's base with an item map applied.
struct resolvedLoadout {
  sim::ShipStats stats;
  double gun = 1, bomb = 1;  // clamped to 1..3
  double prox = 0;           // not clamped
  items::DamageSettings dmg;
};

// Both maps hold the same entries.
bool sameLoadout(const loadout::ItemSet& a, const loadout::ItemSet& b);

namespace statsColors {
inline constexpr platform::Color kHeader{150, 200, 255, 255};
inline constexpr platform::Color kLabel{150, 158, 188, 255};
inline constexpr platform::Color kValue{225, 230, 245, 255};
inline constexpr platform::Color kGrey{140, 144, 162, 255};
inline constexpr platform::Color kGain{90, 220, 120, 255};
inline constexpr platform::Color kLoss{225, 90, 80, 255};
inline constexpr platform::Color kBarBG{34, 38, 52, 255};
inline constexpr platform::Color kBarFill{86, 96, 124, 255};
inline constexpr platform::Color kBarOutline{64, 70, 90, 255};
inline constexpr platform::Color kBarEnds{120, 126, 146, 255};
inline constexpr platform::Color kCentreLine{150, 156, 176, 255};
inline constexpr platform::Color kTipFill{18, 22, 40, 252};
inline constexpr platform::Color kTipOutline{90, 100, 150, 255};
}  // namespace statsColors

// The row kinds, drawn at x with y the baseline of the next row; every row moves y down 16.
// Numbers are formatted with the system's formatter ("%.0f" rounds exact ties to even and
// prints "-0" for small negatives), never the C locale's.
struct statsPen {
  const platform::Image& dst;
  int x = 0;
  int y = 0;
  bool compare = false;  // the panel is looking at a change

  void title(std::string_view text);
  void section(std::string_view header);
  // The shown number, and its difference from current (gain or loss colour) or, when there is
  // none, from reference (grey).
  void value(std::string_view label, std::string_view fmt, std::string_view diffFmt, bool higherBetter, double shown,
             double current, double reference);
  // The shown text, and "(was ...)" when it changed or "(item)" when the reference differs.
  void text(std::string_view label, std::string_view shown, std::string_view current, std::string_view reference);
  // The shown number with a bar from low to high that marks the change from current.
  void bar(std::string_view label, std::string_view fmt, bool higherBetter, double shown, double current, double low,
           double high);
  // Damage taken, as a bar centred on the unchanged ship's damage (reference): less lies right.
  void damage(std::string_view label, double shown, double current, double reference);
};

// The tooltip of a bar under the cursor: value printed with fmt, in col; nothing for a value
// below 0.000001 in size or with the cursor elsewhere.
void drawBarTip(const platform::Image& dst, const platform::Rect& r, platform::Color col, double value,
                std::string_view fmt);

}  // namespace render
