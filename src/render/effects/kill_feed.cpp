// Kill-feed lines: who destroyed whom, in the own team's colour when the own side scored.
#include "render/colors.h"
#include "render/game.h"

namespace render {

namespace {

constexpr double kFeedLife = 5.5;

}  // namespace

void Game::addKill(const std::string& killer, const std::string& victim) {
  const snapshot::Ship* c = controlledShip();
  std::string text;
  if (killer.empty()) {
    // No killer: the victim's own bomb. The flown ship is "You" here as on every other line,
    // whatever its callsign (the default one is "You" itself).
    text = c && victim == c->Pilot ? "You were destroyed" : victim + " was destroyed";
  } else if (c && killer == c->Pilot) {
    text = "You destroyed " + victim;
  } else if (c && victim == c->Pilot) {
    text = killer + " destroyed YOU";
  } else {
    text = killer + " destroyed " + victim;
  }
  Color col{255, 210, 140, 255};
  const snapshot::Ship* own = playerShip();
  if (!killer.empty() && own && snap) {
    for (const snapshot::Ship& s : snap->Ships) {
      if (s.Pilot != killer) continue;
      if (s.Freq == own->Freq) col = freqColor(s.Freq);
      break;
    }
  }
  killFeed.push_back({std::move(text), kFeedLife, col});
  if (killFeed.size() > kFeedLines) killFeed.erase(killFeed.begin(), killFeed.end() - kFeedLines);
}

}  // namespace render
