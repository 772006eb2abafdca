// Texts of the overlays: the formatted-text cache for numbers that change rarely but are drawn
// every frame, and the label a ship goes by.
#include "base/format.h"
#include "render/game.h"

namespace render {

namespace {
constexpr size_t kHudCacheMax = 256;
}  // namespace

std::string Game::hudf1(std::string_view format, int64_t a) {
  hudKey k{std::string(format), a, 0};
  if (auto it = hudCache.find(k); it != hudCache.end()) return it->second;
  std::string s = base::Sprintf(format, a);
  hudStore(std::move(k), s);
  return s;
}

std::string Game::hudf2(std::string_view format, int64_t a, int64_t b) {
  hudKey k{std::string(format), a, b};
  if (auto it = hudCache.find(k); it != hudCache.end()) return it->second;
  std::string s = base::Sprintf(format, a, b);
  hudStore(std::move(k), s);
  return s;
}

void Game::hudStore(hudKey key, std::string text) {
  // Thrown away whole rather than evicted entry by entry: it only refills with what is on screen.
  if (hudCache.size() > kHudCacheMax) hudCache.clear();
  hudCache.insert_or_assign(std::move(key), std::move(text));
}

std::string Game::pilotLabel(const snapshot::Ship& s) {
  if (!s.Pilot.empty()) return s.Pilot;
  if (!s.Name.empty()) return s.Name;
  return "this ship";
}

}  // namespace render
