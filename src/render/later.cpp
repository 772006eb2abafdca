// Pages of the in-game menu that are not built yet: each shows a stand-in with "<< BACK", so
// opening one never crashes; the pages that own them replace these bodies.
#include "render/game.h"

namespace render {

void Game::updateVideoMenu() { updatePlaceholderPage(); }
void Game::drawVideoMenu(const platform::Image& dst) { drawPlaceholderPage(dst, "VIDEO & DISPLAY"); }
void Game::updateLogMenu() { updatePlaceholderPage(); }
void Game::drawLogMenu(const platform::Image& dst) { drawPlaceholderPage(dst, "PILOT'S LOG"); }
void Game::updateModeMenu() { updatePlaceholderPage(); }
void Game::drawModeMenu(const platform::Image& dst) { drawPlaceholderPage(dst, "GAME MODE"); }
void Game::initModeStage() {}

}  // namespace render
