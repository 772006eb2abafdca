// Screens and effects the game object carries but that are not built yet: particles, debris,
// event reactions, the HUD, scoreboard, minimap, menus and the front end. Each one here draws
// nothing and changes nothing beyond what keeps the object sound; the screens that own them replace these bodies.
#include "render/game.h"

namespace render {

// In-game menus and the front end.
void Game::updateMenu() {
  // The open menu silences the engine loops, so they fade in from silence after it closes.
  engineVol = abVol = 0;
  if (sfx) {
    sfx->setEngineVol(0);
    sfx->setAfterburnerVol(0);
  }
}
void Game::drawMenu(const platform::Image&) {}
void Game::initIcons() {
  iconCache.clear();
  iconRanges.clear();
}

}  // namespace render
