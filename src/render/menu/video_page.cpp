// The video page: full-screen mode, window size and render-height cap, and the play screen's
// presentation switches. Every change acts at once and lasts while the game runs.
#include <string>
#include <vector>

#include "render/game.h"
#include "render/hud/hud_draw.h"
#include "render/menu/menu.h"
#include "render/menu/video_options.h"
#include "ui/draw.h"
#include "ui/hit.h"
#include "ui/input.h"
#include "ui/kit.h"
#include "ui/widgets.h"

namespace render {

namespace {

constexpr Color kVideoLabel{200, 208, 232, 255};

}  // namespace

void Game::updateVideoMenu() {
  const menuRects l = menuLayout();
  // Also the release that ends a choosing press: "720p" lies over a switch it must not flip.
  if (runDropdowns(videoDropdowns(l))) {
    focusRect = Rect{};
    return;
  }
  const videoRects v = videoLayout(l.x0);
  std::vector<ui::focusItem> items;
  items.reserve(7);
  items.push_back({v.fullscreen, [this] { setFullscreenMode(!fullscreen); }});
  items.push_back({v.exhaust, [this] { otherExhaust = !otherExhaust; }});
  items.push_back({v.hints, [this] { hideHints = !hideHints; }});
  items.push_back({v.tips, [this] { tipsOff = !tipsOff; }});
  items.push_back({v.dark, [this] { darkBG = !darkBG; }});
  items.push_back({v.stats, [this] { showStats = !showStats; }});
  items.push_back({v.back, [this] {
                     menuPage = kPageMain, menuFocus = 0;
                     openMenuDD.clear();
                   }});
  if (openMenuDD.empty()) {
    if (navKeys(items)) return;
  } else {
    focusRect = Rect{};
  }
  for (const ui::focusItem& it : items) {
    if (ui::clicked(it.rect)) {
      it.doAction();
      return;
    }
  }
}

void Game::drawVideoMenu(const platform::Image& dst) {
  const menuRects l = menuLayout();
  const videoRects v = videoLayout(l.x0);
  const int tx = l.x0 + 24;
  ui::fillRect(dst, l.panel, kPanelFill);
  ui::strokeRect(dst, l.panel, kPanelOutline, 2);
  hud::text(dst, "DISPLAY", tx, kVideoDisplayHeaderY, kHeadingColor);
  hud::text(dst, "VISUAL EFFECTS", tx, kVideoEffectsHeaderY, kHeadingColor);
  struct row {
    const Rect& rect;
    std::string_view label;
  };
  const row rows[] = {{v.fullscreen, "Fullscreen"},       {v.res, "Resolution"},
                      {v.render, "Render scale"},         {v.exhaust, "Other ships' exhaust"},
                      {v.hints, "Bottom keyboard hints"}, {v.tips, "Onboarding tips"},
                      {v.dark, "Solid black background"}, {v.stats, "Performance overlay"}};
  for (const row& r : rows) hud::text(dst, r.label, tx, r.rect.MinY + kVideoLabelDrop, kVideoLabel);
  ui::drawToggleSwitch(dst, v.fullscreen, fullscreen);
  ui::drawToggleSwitch(dst, v.exhaust, otherExhaust);
  ui::drawToggleSwitch(dst, v.hints, !hideHints);
  ui::drawToggleSwitch(dst, v.tips, !tipsOff);
  ui::drawToggleSwitch(dst, v.dark, darkBG);
  ui::drawToggleSwitch(dst, v.stats, showStats);
  ddButton(dst, v.res, currentResLabel(), openMenuDD == "video:res");
  // The button shows the cap itself, so a command-line cap outside the list reads as its value.
  ddButton(dst, v.render, renderCapLabel(maxRenderH), openMenuDD == "video:render");
  ui::drawMenuButton(dst, v.back, "<< BACK", false, false);
  drawFocusRing(dst);
  drawOpenDropdown(dst, videoDropdowns(l));
}

}  // namespace render
