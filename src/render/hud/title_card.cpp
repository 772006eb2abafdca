// The title card over the first moments of local play: the controls and the one rule that
// matters most, until a key or a click.
#include "render/game.h"
#include "render/hud/hud_draw.h"
#include "ui/draw.h"

namespace render {

namespace {

struct keyRow {
  const char* key;
  const char* what;
};

// Rows start at by + 108 and step 22 px, so these eight end at by + 262. The text below sits at a
// fixed by + 298: a ninth row would still fit at 284, but a tenth at 306 would run into it.
constexpr keyRow kControls[] = {
    {"W A S D / Arrows", "Fly - thrust and turn"},
    {"SPACE", "Fire guns"},
    {"TAB", "Drop bomb"},
    {"/", "Lay mine (if equipped)"},
    {"SHIFT", "Afterburner"},
    {"ESC then 1-8", "Quick-swap ship (respawns you)"},
    {"ESC then M", "Cycle game mode (or set it on the GAME MODE page)"},
    {"ESC", "Pause: change ship, set teams, ITEMS loadout"},
};

}  // namespace

// Paints back to front: the dimming layer, the card, its border, then the texts, so the order of
// calls must stay.
void Game::drawTitle(const platform::Image& dst) {
  hud::box(dst, 0, 0, viewW, viewH, Color{0, 0, 0, 185});
  // Centres the 660 x 408 card; a 1280 x 720 view gives bx = 310 and by = 156.
  const int bx = (hud::ipart(viewW) - 660) / 2, by = (hud::ipart(viewH) - 408) / 2;
  ui::fillRect(dst, platform::Rect{bx, by, bx + 660, by + 408}, Color{14, 16, 30, 245});
  ui::strokeRect(dst, platform::Rect{bx, by, bx + 660, by + 408}, Color{140, 146, 184, 255}, 2);
  const Color K{120, 220, 255, 255}, D{170, 178, 205, 255}, H{225, 233, 255, 255};
  hud::text(dst, "VEXAL", bx + 36, by + 42, K);
  hud::text(dst, "A retro arena space shooter", bx + 97, by + 42, D);
  hud::text(dst, "CONTROLS", bx + 36, by + 82, H);
  int y = by + 108;
  for (const keyRow& r : kControls) {
    hud::text(dst, r.key, bx + 36, y, K);
    hud::text(dst, r.what, bx + 206, y, D);
    y += 22;
  }
  hud::text(dst, "Energy is your HEALTH and your AMMO - one shared pool.", bx + 36, by + 298, H);
  hud::text(dst, "Recharge in the green SAFETY ZONE, where you can't be hit.", bx + 36, by + 318, D);
  // Centred by hand: 22 characters of 7 px are 154, and (660 - 154) / 2 = 253. A new wording needs
  // a new offset.
  hud::text(dst, "PRESS ANY KEY TO START", bx + 253, by + 382, K);
}

}  // namespace render
