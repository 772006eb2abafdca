/*
 * Draws each widget as an ordered series of calls, later ones covering earlier ones. Both button
 * kinds pick a buttonLook from their state and pass it to drawButton, while the switch draws
 * itself directly. Hover and press are asked afresh on each draw and nothing is kept between
 * calls.
 */
#include "ui/widgets.h"

#include "platform/text.h"
#include "platform/vector.h"
#include "ui/credit.h"
#include "ui/draw.h"
#include "ui/hit.h"

namespace ui {

namespace {

struct buttonLook {
  Color fill, border, label;
};

constexpr Color kBorder{140, 146, 184, 255};
constexpr Color kWhite{255, 255, 255, 255};

// Fill, 1.5-pixel border and the centred label, one pixel lower while pressed.
void drawButton(const platform::Image& dst, const Rect& r, std::string_view label, const buttonLook& look,
                bool down) {
  fillRect(dst, r, look.fill);
  strokeRect(dst, r, look.border, 1.5f);
  const int x = r.MinX + (r.W() - creditWidth(label)) / 2;
  // The y is the text baseline: a 36-pixel button at y 200 gives 200 + 18 + 5 = 223, or 224 while
  // down.
  const int y = r.MinY + r.H() / 2 + 5 + (down ? 1 : 0);
  creditText(dst, label, x, y, look.label);
}

}  // namespace

void drawMenuButton(const platform::Image& dst, const Rect& r, std::string_view label, bool active, bool disabled) {
  buttonLook look;
  // The order sets the priority: disabled beats active, and an active button keeps its fill on
  // hover.
  if (disabled) {
    look = {{28, 30, 40, 220}, kBorder, {110, 114, 132, 255}};
  } else if (active) {
    look = {{52, 120, 96, 245}, kBorder, kWhite};
  } else if (hover(r)) {
    look = {{84, 96, 128, 245}, kBorder, kWhite};
  } else {
    look = {{48, 52, 70, 235}, kBorder, kWhite};
  }
  const bool down = !disabled && pressed(r);
  // Lightens the fill chosen above, so a pressed active button stays greenish: its red 52 becomes
  // 123.
  if (down) {
    look.fill = lighten(look.fill, 0.35);
    look.border = Color{205, 214, 245, 255};
  }
  drawButton(dst, r, label, look, down);
}

void drawDangerButton(const platform::Image& dst, const Rect& r, std::string_view label) {
  buttonLook look{hover(r) ? Color{150, 52, 60, 245} : Color{96, 36, 42, 235}, {220, 110, 110, 255}, {255, 220, 220, 255}};
  const bool down = pressed(r);
  if (down) {
    look.fill = lighten(look.fill, 0.3);
    look.border = Color{255, 185, 185, 255};
  }
  drawButton(dst, r, label, look, down);
}

void drawToggleSwitch(const platform::Image& dst, const Rect& r, bool on) {
  const int top = r.MinY + (r.H() - 22) / 2;
  Color track = on ? Color{52, 120, 96, 255} : Color{64, 70, 92, 255};
  if (hover(r)) track = lighten(track, 0.25);
  const float x = static_cast<float>(r.MinX), cy = static_cast<float>(top + 11);
  // The bar joins two circles of radius 11 centred at x + 11 and x + 35, so the pill spans x to x
  // + 46.
  platform::FillRect(dst, x + 11, static_cast<float>(top), 24, 22, track, true);
  platform::FillCircle(dst, x + 11, cy, 11, track, true);
  platform::FillCircle(dst, x + 35, cy, 11, track, true);
  platform::FillCircle(dst, on ? x + 35 : x + 11, cy, 8, Color{235, 238, 248, 255}, true);
  platform::DrawText(dst, on ? "On" : "Off", platform::BitmapFace(), r.MinX + 56, top + 15,
                     on ? Color{150, 220, 160, 255} : Color{150, 158, 188, 255});
}

}  // namespace ui
