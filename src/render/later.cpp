// Pages of the in-game menu that are not built yet: each shows a stand-in with "<< BACK", so
// opening one never crashes; the pages that own them replace these bodies.
#include "render/game.h"

namespace render {

void Game::updateLogMenu() { updatePlaceholderPage(); }
void Game::drawLogMenu(const platform::Image& dst) { drawPlaceholderPage(dst, "PILOT'S LOG"); }

}  // namespace render
