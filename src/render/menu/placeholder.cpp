// The stand-in for a menu page that is not there yet: its panel, a line saying so, and "<< BACK"
// to the main page (Escape steps back as well).
#include <vector>

#include "render/game.h"
#include "render/hud/hud_draw.h"
#include "render/menu/menu.h"
#include "ui/draw.h"
#include "ui/hit.h"
#include "ui/kit.h"
#include "ui/widgets.h"

namespace render {

namespace {

// Pages whose layout gives no back rectangle put theirs under the line.
Rect placeholderBack(const menuRects& l) {
  return l.back.Empty() ? panelRect(24, 736, 200, 250, l.x0) : l.back;
}

}  // namespace

void Game::updatePlaceholderPage() {
  const menuRects l = menuLayout();
  const std::vector<ui::focusItem> items = {{placeholderBack(l), [this] { menuPage = kPageMain, menuFocus = 0; }}};
  if (navKeys(items)) return;
  if (ui::clicked(items[0].rect)) items[0].doAction();
}

void Game::drawPlaceholderPage(const platform::Image& dst, std::string_view title) {
  const menuRects l = menuLayout();
  ui::fillRect(dst, l.panel, kPanelFill);
  ui::strokeRect(dst, l.panel, kPanelOutline, 2);
  hud::text(dst, title, l.x0 + 24, 140, kTitleColor);
  hud::text(dst, "Nothing here yet.", l.x0 + 24, 170, Color{160, 168, 196, 255});
  ui::drawMenuButton(dst, placeholderBack(l), "<< BACK", false, false);
  drawFocusRing(dst);
}

}  // namespace render
