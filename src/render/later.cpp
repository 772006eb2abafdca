// Screens and effects the game object carries but that are not built yet: particles, debris,
// event reactions, the HUD, scoreboard, minimap, menus and the front end. Each one here draws
// nothing and changes nothing beyond what keeps the object sound; the screens that own them replace these bodies.
#include "render/game.h"

namespace render {

// Pages of the in-game menu that are not built yet: each shows a stand-in with "<< BACK".
void Game::updateItemsMenu() { updatePlaceholderPage(); }
void Game::drawItemsMenu(const platform::Image& dst) { drawPlaceholderPage(dst, "LOADOUT"); }
void Game::updateBotsMenu() { updatePlaceholderPage(); }
void Game::drawBotsMenu(const platform::Image& dst) { drawPlaceholderPage(dst, "MANAGE BOTS"); }
void Game::updateVideoMenu() { updatePlaceholderPage(); }
void Game::drawVideoMenu(const platform::Image& dst) { drawPlaceholderPage(dst, "VIDEO & DISPLAY"); }
void Game::updateLogMenu() { updatePlaceholderPage(); }
void Game::drawLogMenu(const platform::Image& dst) { drawPlaceholderPage(dst, "PILOT'S LOG"); }
void Game::updateModeMenu() { updatePlaceholderPage(); }
void Game::drawModeMenu(const platform::Image& dst) { drawPlaceholderPage(dst, "GAME MODE"); }
void Game::initModeStage() {}
void Game::initIcons() {
  iconCache.clear();
  iconRanges.clear();
}

}  // namespace render
