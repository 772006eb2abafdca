// The launcher's boxes: text fields with their blinking caret, option cycles with their arrow
// chips, the open cycle's option list and the loading bar.
#include <algorithm>
#include <cmath>

#include "render/game.h"
#include "render/launcher/text.h"
#include "ui/draw.h"
#include "ui/hit.h"
#include "ui/input.h"

namespace render {
namespace {

constexpr Color kBoxFill{20, 24, 40, 245};
constexpr Color kBoxLit{120, 200, 255, 255};
constexpr Color kBoxEdge{140, 146, 184, 255};
constexpr Color kValue{235, 240, 255, 255};
constexpr Color kPlaceholder{96, 102, 126, 255};
constexpr Color kChipEdge{74, 94, 134, 255};
constexpr int kArrowZone = 34;

int baselineIn(const platform::Rect& r) { return r.MinY + r.H() / 2 + 5; }

}  // namespace

// The caret is part of the drawn string, so it is added before the text is shortened and counts
// towards the width. An empty focused field shows it without blinking; otherwise the box would
// look blank half of the time.
void Game::drawField(const platform::Image& dst, const platform::Rect& box, const std::string& value, bool focused,
                     std::string_view placeholder) const {
  ui::fillRect(dst, box, kBoxFill);
  ui::strokeRect(dst, box, focused ? kBoxLit : kBoxEdge, 1.5f);
  std::string shown;
  Color c = kValue;
  if (!focused) {
    if (value.empty()) {
      shown = placeholder;
      c = kPlaceholder;
    } else {
      shown = value;
    }
  } else if (value.empty()) {
    shown = "_";
  } else {
    // The caret shows for 30 ticks, then hides for 30: ticks 0-29 have it, 30-59 do not.
    shown = (tick / 30) % 2 == 0 ? value + "_" : value;
  }
  // Allows 7 pixels a character and 10 of padding at each side, so a 420-pixel box holds 57. The
  // tail is kept because typing happens there.
  shown = keepTail(shown, (box.W() - 20) / 7);
  lcText(dst, shown, box.MinX + 10, baselineIn(box), c);
}

void Game::drawArrowChip(const platform::Image& dst, const platform::Rect& chip, std::string_view glyph,
                         bool lit) const {
  const platform::Rect r = ui::grow(chip, -5);
  ui::fillRect(dst, r, lit ? Color{60, 100, 156, 255} : Color{36, 42, 64, 255});
  ui::strokeRect(dst, r, kChipEdge, 1);
  lcText(dst, glyph, r.MinX + (r.W() - 7) / 2, baselineIn(r), lit ? Color{215, 238, 255, 255} : Color{130, 150, 190, 255});
}

void Game::drawCycle(const platform::Image& dst, const platform::Rect& box, const std::string& value) const {
  const bool over = ui::hover(box);
  const int x = ui::cursorX();
  ui::fillRect(dst, box, kBoxFill);
  ui::strokeRect(dst, box, over ? kBoxLit : kBoxEdge, 1.5f);
  // The whole 34-pixel end zone lights its chip, not just the smaller square drawn inside it.
  drawArrowChip(dst, {box.MinX, box.MinY, box.MinX + kArrowZone, box.MaxY}, "<", over && x < box.MinX + kArrowZone);
  drawArrowChip(dst, {box.MaxX - kArrowZone, box.MinY, box.MaxX, box.MaxY}, ">", over && x >= box.MaxX - kArrowZone);
  // Centring counts 7 pixels per byte, which fits single-byte characters only.
  lcText(dst, value, box.MinX + (box.W() - static_cast<int>(value.size()) * 7) / 2, baselineIn(box), kValue);
}

void Game::drawLauncherCycleList(const platform::Image& dst) {
  const cycleSpec s = lcCycleSpec();
  const std::vector<platform::Rect> cells = lcOpenCells(s);
  for (size_t i = 0; i < cells.size() && i < s.labels.size(); i++) {
    const platform::Rect& c = cells[i];
    Color fill{22, 26, 42, 252};
    // The current option keeps its own colour even under the cursor.
    if (static_cast<int>(i) == s.current) {
      fill = Color{52, 120, 96, 252};
    } else if (ui::hover(c)) {
      fill = Color{60, 96, 150, 252};
    }
    ui::fillRect(dst, c, fill);
    ui::strokeRect(dst, c, kChipEdge, 1);
    lcText(dst, trimToWidth(s.labels[i], c.W()), c.MinX + 8, baselineIn(c), kValue);
  }
}

// With of at 0 the length is unknown and a highlight crosses the 280-pixel track instead of
// filling it.
void Game::drawLoadingBar(const platform::Image& dst, int x, int y, uint64_t have, uint64_t of) const {
  ui::fillRect(dst, {x - 140, y, x + 140, y + 6}, Color{30, 34, 52, 255});
  if (of > 0) {
    // What has arrived, from the left: the bar says what the line above it says.
    const double part = static_cast<double>(std::min(have, of)) / static_cast<double>(of);
    // 2.9 of 4.7 MB gives 172 pixels, rounded down. Capping have at of keeps the fill inside the
    // track.
    const int w = static_cast<int>(part * 280);
    if (w > 0) ui::fillRect(dst, {x - 140, y, x - 140 + w, y + 6}, lcStyle.accent);
    return;
  }
  // One crossing takes 70 ticks, and p is how far through it the bar is, from 0 up to but not
  // including 1.
  const double t = static_cast<double>(tick) / 70;
  const double p = t - std::floor(t);
  const int s = x + static_cast<int>(p * 370);
  // A 90-pixel highlight clipped to the track. At p = 0 it lies wholly left of the track and comes
  // out empty; at p = 0.5 it spans x - 45 to x + 45; near 1 only its last pixel remains, so the
  // restart shows no jump.
  const platform::Rect seg{std::max(x - 140, s - 230), y, std::min(x + 140, s - 140), y + 6};
  if (!seg.Empty()) ui::fillRect(dst, seg, lcStyle.accent);
}

}  // namespace render
