// What of this frame takes room on the HUD, handed to the layout: the followed ship's bar, the
// overlay, the mode line and banner, the notice and tip, the line being typed, the kill feed and
// chat wrapped to its column.
#include <algorithm>
#include <cmath>

#include "base/format.h"
#include "base/utf8.h"
#include "render/game.h"
#include "render/hud/hud_draw.h"
#include "render/hud/layout.h"
#include "ui/credit.h"

namespace render {

namespace {
int chars(std::string_view s) { return static_cast<int>(std::min<size_t>(base::RuneCount(s), 1 << 20)); }
}  // namespace

std::string Game::chatLineText(const chatMsg& m) { return (m.team ? "[team] " : "") + m.from + ": " + m.text; }

Game::bannerTexts Game::banner() const {
  bannerTexts b;
  if (!snap || snap->Mode.Name.empty() || !snap->Mode.Over) return b;
  const snapshot::ModeState& m = snap->Mode;
  b.title = m.Winner.empty() ? "GAME OVER" : m.Winner;
  if (m.Prize > 0) b.prize = "WINNING TEAM  +" + ui::cr(m.Prize);
  b.footer = m.ResetIn > 0 ? base::Sprintf("Next game in %.0f...", std::ceil(std::min(m.ResetIn, 1e15)))
                           : "Next game starts shortly...";
  b.w = std::max({hud::textW(b.title), b.prize.empty() ? 0 : ui::creditWidth(b.prize), hud::textW(b.footer)}) + 56;
  b.h = b.prize.empty() ? 64 : 86;
  return b;
}

hud::layout Game::hudLayout() {
  hud::scene s;
  s.viewW = hud::ipart(viewW);
  s.viewH = hud::ipart(viewH);
  if (!freeCam) {
    if (const snapshot::Ship* F = focusShip()) s.maxEnergy = std::max(1.0, hud::finiteOr(F->Stats.MaxEnergy, 1));
  }
  s.overlay = showStats;
  if (snap && !snap->Mode.Name.empty()) {
    s.modeRows = snap->Mode.Status.empty() ? 1 : 2;
    s.modeChars = std::max(chars(snap->Mode.Name), chars(snap->Mode.Status));
    const bannerTexts b = banner();
    s.bannerW = b.w;
    s.bannerH = b.h;
  }
  if (noticeTimer > 0 && !noticeText.empty()) s.noticeChars = chars(noticeText);
  if (tipTimer > 0) s.tip = tipText;
  if (chatTyping) {
    if (chatInput.starts_with("/")) {
      s.commandChars = chars(chatInput) + 1;
    } else {
      s.composing = true;
    }
  }
  s.killLines = static_cast<int>(killFeed.size());
  const int column = hud::chatColumn(s.viewW, s.viewH);
  for (const chatMsg& m : chatLog) s.chatRows += static_cast<int>(hud::wrapRows(chatLineText(m), column).size());
  return hud::layOut(s);
}

}  // namespace render
