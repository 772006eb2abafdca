// The standard widgets: buttons, danger buttons and on/off switches. They only draw; pages test
// clicked() on the same rectangles in their update.
#pragma once

#include <string_view>

#include "platform/image.h"

namespace ui {

using platform::Rect;

// A standard button; the label (credit text) is centred. A disabled button shows neither hover
// nor press, but clicked() still reports clicks on it: each page decides what they do.
void drawMenuButton(const platform::Image& dst, const Rect& r, std::string_view label, bool active, bool disabled);
// The red button of destructive actions.
void drawDangerButton(const platform::Image& dst, const Rect& r, std::string_view label);
// A 46 x 22 pill at r's left edge, vertically centred in r, with "On" or "Off" to its right;
// the whole of r counts for hover.
void drawToggleSwitch(const platform::Image& dst, const Rect& r, bool on);

}  // namespace ui
