/*
 * Runs drop-down lists in two passes that share openMenuDD, the key of the open list. runDropdowns
 * turns presses into opening, choosing and closing, while ddButton and drawOpenDropdown paint.
 * Both passes lay the options out with ddOptionRects, and drawing stores the target's height in
 * ddScreenH so that the next hit test uses the rectangles the user sees.
 */
#include <algorithm>

#include "platform/text.h"
#include "ui/draw.h"
#include "ui/hit.h"
#include "ui/input.h"
#include "ui/kit.h"

namespace ui {

namespace {
constexpr Color kDDBorder{140, 146, 184, 255};

const menuDD* findOpen(const std::string& open, const std::vector<menuDD>& dds) {
  // An empty key means that no list is open, so an entry with an empty key can never match.
  if (open.empty()) return nullptr;
  for (const menuDD& d : dds) {
    if (d.key == open) return &d;
  }
  return nullptr;
}
}  // namespace

// Rows are 24 pixels high with 2 between them. For three options the span is 76: under a box at
// 650..674 on a 720 screen they would end at 752, so they go above it, at 572, 598 and 624, the
// last ending at 648. A screenH of 0 or less turns the fitting off.
std::vector<Rect> ddOptionRects(const Rect& box, int n, int screenH) {
  std::vector<Rect> out;
  if (n <= 0) return out;
  // The cap keeps 26 * n far from int overflow.
  n = std::min(n, 1 << 16);
  const int span = 26 * n - 2;  // first option's top to last option's bottom
  int top = box.MaxY + 2;
  if (screenH > 0 && top + span > screenH) {
    if (box.MinY - 2 - span >= 0) {
      top = box.MinY - 2 - span;  // upwards
    } else {
      // Neither side has room, so the list ends at the screen's bottom and may cover its box; one
      // taller than the screen starts at 0 and runs off below.
      top = std::max(0, screenH - span);
    }
  }
  out.reserve(static_cast<size_t>(n));
  for (int i = 0; i < n; i++) out.push_back(Rect{box.MinX, top + 26 * i, box.MaxX, top + 26 * i + 24});
  return out;
}

// True means the mouse event belongs to a drop-down and the page should ignore it. Widgets fire on
// release, so after a press is taken ddPressHeld remembers to claim the matching release too;
// otherwise the button under a chosen option would be clicked.
bool KitState::runDropdowns(const std::vector<menuDD>& dds) {
  if (!leftJustPressed()) {
    if (ddPressHeld && !leftHeld()) {
      ddPressHeld = false;
      return leftJustReleased();
    }
    return false;
  }
  ddPressHeld = false;
  const int x = cursorX(), y = cursorY();
  // With a list open any press ends here: outside the options it just closes the list, and
  // pressing another box takes a second press to open it.
  if (const menuDD* d = findOpen(openMenuDD, dds)) {
    const std::vector<Rect> opts = ddOptionRects(d->box, static_cast<int>(d->options.size()), ddScreenH);
    // Copied: onSelect may rebuild the page's state, the list included.
    const std::function<void(int)> onSelect = d->onSelect;
    for (size_t i = 0; i < opts.size(); i++) {
      if (!contains(opts[i], x, y)) continue;
      if (onSelect) onSelect(static_cast<int>(i));
      break;
    }
    // After the callback d may point into a destroyed list, so only members are touched from here
    // on. A key that onSelect put in openMenuDD is cleared as well.
    openMenuDD.clear();
    ddPressHeld = true;
    return true;
  }
  for (const menuDD& d : dds) {
    if (!contains(d.box, x, y)) continue;
    openMenuDD = d.key;
    ddPressHeld = true;
    return true;
  }
  return false;
}

void KitState::ddButton(const platform::Image& dst, const Rect& box, std::string_view value, bool open) const {
  fillRect(dst, box, open || hover(box) ? Color{72, 82, 110, 245} : Color{48, 52, 70, 235});
  strokeRect(dst, box, kDDBorder, 1.5f);
  // For a box 24 high the baseline falls at MinY + 17, the same offset the option rows use.
  const int y = box.MinY + box.H() / 2 + 5;
  const platform::Face& face = platform::BitmapFace();
  platform::DrawText(dst, value, face, box.MinX + 10, y, Color{235, 240, 252, 255});
  platform::DrawText(dst, "v", face, box.MaxX - 14, y, Color{150, 158, 188, 255});
}

// The list overlaps whatever lies around its box, so it has to be drawn after the page's other
// widgets.
void KitState::drawOpenDropdown(const platform::Image& dst, const std::vector<menuDD>& dds) const {
  const menuDD* d = findOpen(openMenuDD, dds);
  if (!d) return;
  const std::vector<Rect> opts = ddListRects(dst, d->box, static_cast<int>(d->options.size()));
  if (opts.empty()) return;
  // One opaque backing under the whole list: what the page draws beneath never shows through the
  // gaps between the options.
  fillRect(dst, Rect{opts.front().MinX - 1, opts.front().MinY - 1, opts.back().MaxX + 1, opts.back().MaxY + 1},
           Color{22, 24, 34, 255});
  const platform::Face& face = platform::BitmapFace();
  for (size_t i = 0; i < opts.size(); i++) {
    const Rect& r = opts[i];
    Color fill{40, 44, 60, 252};
    // The selected row keeps its colour under the cursor, because this test comes before the hover
    // test.
    if (static_cast<int>(i) == d->selected) {
      fill = Color{52, 120, 96, 252};
    } else if (hover(r)) {
      fill = Color{64, 72, 96, 252};
    }
    fillRect(dst, r, fill);
    strokeRect(dst, r, kDDBorder, 1);
    platform::DrawText(dst, d->options[i], face, r.MinX + 10, r.MinY + 17, Color{225, 230, 245, 255});
  }
}

std::vector<Rect> KitState::ddListRects(const platform::Image& dst, const Rect& box, int n) const {
  ddScreenH = dst.Bounds().MaxY;
  return ddOptionRects(box, n, ddScreenH);
}

}  // namespace ui
