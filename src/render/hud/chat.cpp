// Chat at the bottom left: the received lines fading in their last moments, and the line being
// typed. A typed "/admin" line never shows its password.
#include <algorithm>

#include "platform/text.h"
#include "render/game.h"
#include "render/hud/hud_draw.h"

namespace render {

using hud::ipart;

namespace {

constexpr double kChatFade = 1.5;  // seconds of fading at the end of a line's life

bool isAdminWord(std::string_view s) {
  constexpr std::string_view word = "/admin";
  if (s.size() < word.size()) return false;
  for (size_t i = 0; i < word.size(); i++) {
    char c = s[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != word[i]) return false;
  }
  return true;
}

}  // namespace

std::string Game::maskAdminInput(std::string_view line) {
  if (!isAdminWord(line)) return std::string(line);
  std::string out(line.substr(0, 6));
  // One star per character (not per byte), so the length of a password in any script shows no more.
  platform::ForEachRune(line.substr(6), [&](char32_t c) { out += c == ' ' ? ' ' : '*'; });
  return out;
}

void Game::drawComposeLine(const platform::Image& dst, int base) {
  const int vw = ipart(viewW), vh = ipart(viewH);
  if (chatInput.starts_with("/")) {
    // Mid-view, or on a view too short for that, no lower than the line of chat being typed,
    // which the performance overlay never covers.
    const int y = std::min(vh / 2 + 6, base + 22);
    hud::text(dst, "COMMAND", (vw - 49) / 2, y - 20, Color{90, 165, 175, 255});
    const std::string shown = maskAdminInput(chatInput) + "_";
    hud::text(dst, shown, (vw - hud::textW(shown)) / 2, y, Color{140, 235, 240, 255});
    return;
  }
  hud::text(dst, (chatTeam ? "Team: " : "Say: ") + chatInput + "_", 18, base + 22, Color{235, 240, 120, 255});
}

void Game::drawChat(const platform::Image& dst) {
  const int base = ipart(viewH) - 60 - (showStats ? hud::kOverlayH : 0);
  if (chatTyping) drawComposeLine(dst, base);
  int y = base;
  for (auto it = chatLog.rbegin(); it != chatLog.rend() && y > 120; ++it, y -= 20) {
    const chatMsg& m = *it;
    const int a = m.life < kChatFade ? ipart(255 * m.life / kChatFade) : 255;
    const Color c = m.team ? Color{150, 235, 170, 255} : Color{210, 220, 235, 255};
    hud::text(dst, (m.team ? "[team] " : "") + m.from + ": " + m.text, 18, y, hud::withAlpha(c, a));
  }
}

}  // namespace render
