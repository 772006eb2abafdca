// Chat at the bottom left: the received lines fading in their last moments, and the line being
// typed. A typed "/admin" line never shows its password.
#include <algorithm>

#include "platform/text.h"
#include "render/game.h"
#include "render/hud/hud_draw.h"
#include "render/hud/layout.h"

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

void Game::drawComposeLine(const platform::Image& dst) {
  const hud::layout L = hudLayout();
  if (chatInput.starts_with("/")) {
    // Mid-view where there is room; a line longer than its place shows its end, being typed.
    const hud::area& b = L.command;
    const int cx = b.x + b.w / 2;
    hud::text(dst, "COMMAND", (2 * cx - 49) / 2, b.y + 11, Color{90, 165, 175, 255});
    const std::string line = maskAdminInput(chatInput) + "_";
    const std::string_view shown = hud::tailChars(line, L.commandChars);
    hud::text(dst, shown, (2 * cx - hud::textW(shown)) / 2, b.y + 31, Color{140, 235, 240, 255});
    return;
  }
  const std::string line = (chatTeam ? "Team: " : "Say: ") + chatInput + "_";
  hud::text(dst, hud::tailChars(line, L.composeChars), 18, L.compose.y + 11, Color{235, 240, 120, 255});
}

void Game::drawChat(const platform::Image& dst) {
  const hud::layout L = hudLayout();
  if (chatTyping) drawComposeLine(dst);
  // The newest lines that the column has room for, whole, each wrapped to the column's width;
  // of a newest line taller than the room, its end.
  const int column = hud::chatColumn(ipart(viewW), ipart(viewH));
  int left = L.chatRows, y = L.chatBase;
  for (auto it = chatLog.rbegin(); it != chatLog.rend() && left > 0; ++it) {
    const chatMsg& m = *it;
    const int a = m.life < kChatFade ? ipart(255 * m.life / kChatFade) : 255;
    const Color c = hud::withAlpha(m.team ? Color{150, 235, 170, 255} : Color{210, 220, 235, 255}, a);
    const std::string line = chatLineText(m);
    const std::vector<std::string_view> rows = hud::wrapRows(line, column);
    if (static_cast<int>(rows.size()) > left && it != chatLog.rbegin()) break;
    for (auto r = rows.rbegin(); r != rows.rend() && left > 0; ++r, --left, y -= 20) hud::text(dst, *r, 18, y, c);
  }
}

}  // namespace render
