// The game-mode page (admins only): pick one of the four modes, step its target and prize, and
// apply them with GO. Everything is staged here until GO; the next snapshots show the outcome.
#include <array>
#include <string>
#include <vector>

#include "base/format.h"
#include "render/game.h"
#include "render/hud/hud_draw.h"
#include "render/menu/menu.h"
#include "render/menu/mode_layout.h"
#include "render/menu/mode_stage.h"
#include "ui/credit.h"
#include "ui/draw.h"
#include "ui/hit.h"
#include "ui/kit.h"
#include "ui/widgets.h"

namespace render {

namespace {

constexpr Color kNowPlaying{150, 200, 255, 220};
constexpr Color kModeHint{120, 128, 150, 255};
constexpr Color kApplyHint{225, 232, 250, 255};
constexpr Color kPrizeColor{235, 205, 120, 255};

}  // namespace

// The keyboard list holds only back, GO and the modes; the target and prize steps answer to the
// mouse alone.
void Game::updateModeMenu() {
  const modeRects m = modeLayout(menuLayout().x0);
  std::vector<ui::focusItem> items;
  items.reserve(2 + kModes.size());
  items.push_back({m.back, [this] { menuPage = kPageMain, menuFocus = 0; }});
  items.push_back({m.go, [this] { applyStagedMode(); }});
  for (size_t i = 0; i < kModes.size(); i++) {
    items.push_back({m.modes[i], [this, key = kModes[i].key] { stageMode(key); }});
  }
  if (navKeys(items)) return;
  // Free-for-all has neither target nor prize, and drawModeMenu leaves these buttons out under the
  // same condition, so their empty places must not react.
  if (modeStageKey != "ffa") {
    for (size_t j = 0; j < kTargetSteps.size(); j++) {
      if (!ui::clicked(m.targets[j])) continue;
      // The lower bound depends on the staged mode, while the prize may go down to 0. From 20
      // kills in team deathmatch, the +5 button stages 25.
      modeStageTarget =
          stepClamped(modeStageTarget, kTargetSteps[j], modeTargetMin(modeStageKey), kModeValueMax);
      return;
    }
    for (size_t j = 0; j < kPrizeSteps.size(); j++) {
      if (!ui::clicked(m.prizes[j])) continue;
      modeStagePrize = stepClamped(modeStagePrize, kPrizeSteps[j], 0, kModeValueMax);
      return;
    }
  }
  for (const ui::focusItem& it : items) {
    if (ui::clicked(it.rect)) {
      // Actions here change only the page or the stage, except for GO, which applies what was
      // staged.
      it.doAction();
      return;
    }
  }
}

void Game::drawModeMenu(const platform::Image& dst) {
  const menuRects l = menuLayout();
  const modeRects m = modeLayout(l.x0);
  const int tx = l.x0 + 24;
  ui::fillRect(dst, l.panel, kPanelFill);
  ui::strokeRect(dst, l.panel, kPanelOutline, 2);
  hud::text(dst, "GAME MODE", tx, 140, kTitleColor);
  // Both branches yield a temporary string, a copy of the name when there is a snapshot, and
  // binding it to the reference keeps it alive until the function ends.
  const std::string& running = snap ? snap->Mode.Name : std::string();
  hud::text(dst, "Now playing: " + (running.empty() ? std::string("FREE-FOR-ALL") : running), tx, 158,
            kNowPlaying);
  for (size_t i = 0; i < kModes.size(); i++) {
    // The highlight marks the staged mode, which may differ from the running one named above.
    ui::drawMenuButton(dst, m.modes[i], kModes[i].label, kModes[i].key == modeStageKey, false);
  }
  if (modeStageKey == "ffa") {
    hud::text(dst, "Free-for-all has no objective - every pilot for themselves.", tx, 416, kModeHint);
  } else {
    hud::text(dst, base::Sprintf("%s:  %d", modeTargetLabel(modeStageKey), modeStageTarget), tx, 297,
              kHeadingColor);
    for (size_t j = 0; j < kTargetSteps.size(); j++) {
      ui::drawMenuButton(dst, m.targets[j], signedText(kTargetSteps[j]), false, false);
    }
    hud::text(dst, "WIN PRIZE:  ", tx, 361, kHeadingColor);
    // The amount is a separate call so that it can have its own colour beside the heading.
    ui::creditText(dst, ui::cr(modeStagePrize), l.x0 + 108, 361, kPrizeColor);
    for (size_t j = 0; j < kPrizeSteps.size(); j++) {
      ui::drawMenuButton(dst, m.prizes[j], signedText(kPrizeSteps[j]), false, false);
    }
    hud::text(dst, "Press GO to apply. Changing the mode or a target resets the score.", tx, 416, kApplyHint);
  }
  ui::drawMenuButton(dst, m.back, "<< BACK", false, false);
  // GO is lit only while a staged change is pending, but updateModeMenu accepts a press on it
  // either way.
  ui::drawMenuButton(dst, m.go, "GO", modeStagePending(), false);
}

}  // namespace render
