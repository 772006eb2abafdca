// Screens and effects the game object carries but that are not built yet: particles, debris,
// event reactions, the HUD, scoreboard, minimap, menus and the front end. Each one here draws
// nothing and changes nothing beyond what keeps the object sound; the screens that own them replace these bodies.
#include "render/game.h"

namespace render {

// HUD, scoreboard, title card, notices and tips, minimap.
bool Game::showsSafetyLabel(const snapshot::Ship&) { return false; }
void Game::drawSafetyLabel(const platform::Image&, const snapshot::Ship&) {}
void Game::drawEnergyLabel(const platform::Image&) {}
void Game::drawModeHUD(const platform::Image&) {}
void Game::drawWeaponHUD(const platform::Image&) {}
void Game::drawKillFeed(const platform::Image&) {}
void Game::drawChat(const platform::Image&) {}
void Game::drawMinimap(const platform::Image&) {}
void Game::drawNotice(const platform::Image&) {}
void Game::drawTip(const platform::Image&) {}
void Game::drawRespawnCountdown(const platform::Image&) {}
void Game::drawStats(const platform::Image&, double) {}
void Game::drawTitle(const platform::Image&) {}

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
