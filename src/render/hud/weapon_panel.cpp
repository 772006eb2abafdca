// The panel at the top left: the followed ship's gun and bomb, each with its level, the equipped
// item's name and a badge of what makes it special (multifire, bounces, proximity, mines).
#include <algorithm>

#include "base/utf8.h"
#include "platform/vector.h"
#include "client/client.h"
#include "items/catalog.h"
#include "render/colors.h"
#include "render/game.h"
#include "render/hud/hud_draw.h"
#include "ui/text.h"

namespace render {

namespace {

constexpr int kNameBudget = 30;  // characters of the name when the row has no badge
constexpr int kBadgeRoom = 202;  // pixels the name and the badge share

// The name cut to c characters' worth of bytes; a budget of one keeps only a dot.
std::string fitName(const std::string& name, int c) {
  if (c <= 0) return "";
  if (name.size() <= static_cast<size_t>(c)) return name;
  if (c < 2) return ".";
  return ui::trunc(name, static_cast<size_t>(c));
}

}  // namespace

std::string Game::equippedName(const snapshot::Ship& s, std::string_view cat) const {
  if (!cl) return "";
  return cl->EquippedName(s.ID, cat);
}

std::string Game::gunBadge(const snapshot::Ship& s) {
  std::string b = s.Stats.Multifire ? "MULTI" : "";
  const int64_t n = s.Stats.BulletBounces;
  if (n < 0) {
    b += " Bounce";
  } else if (n > 0) {
    b += hudf1(" BNC:%d", n);
  }
  return std::string(base::TrimSpace(b));
}

std::string Game::mineBadge(const snapshot::Ship& s) {
  if (s.Stats.MaxMines <= 0 || !snap) return "";
  int64_t laid = 0;
  for (uint32_t i : bombsAndMines()) laid += snap->Bullets[i].IsMine && snap->Bullets[i].OwnerID == s.ID;
  return hudf2("MINES %d/%d", laid, s.Stats.MaxMines);
}

std::string Game::bombBadge(const snapshot::Ship& s, const std::string& mines) {
  std::string b = s.BombProx > 0 ? hudf1("PROX %d", s.BombProx) : "CONTACT";
  if (!mines.empty()) b += "  " + mines;
  return b;
}

void Game::drawWeaponRow(const platform::Image& dst, std::string_view label, int64_t level, const std::string& name,
                         const std::string& badge, int y) {
  const int n = clampLvl(level);
  hud::text(dst, label, 24, y + 5, Color{200, 206, 230, 255});
  hud::box(dst, 80, y - 9, 16, 13, levelColors[static_cast<size_t>(n)]);
  platform::StrokeRect(dst, 80, static_cast<float>(y - 9), 16, 13, 1, hud::kPanelBorder, false);
  hud::text(dst, hudf1("L%d", n), 104, y + 5, Color{255, 255, 255, 255});
  const int bw = hud::textW(badge);
  const std::string shown = fitName(name, badge.empty() ? kNameBudget : (kBadgeRoom - bw) / 7);
  if (!shown.empty()) hud::text(dst, shown, 130, y + 5, Color{255, 225, 130, 255});
  if (!badge.empty()) hud::text(dst, badge, 344 - bw, y + 5, Color{120, 200, 255, 255});
}

void Game::drawWeaponHUD(const platform::Image& dst) {
  const snapshot::Ship* F = focusShip();
  if (!F) return;
  // A narrow view puts the energy bar above the panel.
  const int top = hudLayout().weapon.y;
  hud::panel(dst, 14, top, 340, 54);
  drawWeaponRow(dst, "GUNS", F->GunLevel, equippedName(*F, "Gun"), gunBadge(*F), top + 18);
  drawWeaponRow(dst, "BOMB", F->BombLevel, equippedName(*F, "Bomb"), bombBadge(*F, mineBadge(*F)), top + 40);
}

}  // namespace render
