/*
 * Turns a mode name and its targets into a running mode, and holds the helpers that modes use to
 * describe themselves in snapshots. NewMode settles the name and targets before it calls a
 * factory, so the factories can count on targets above 0; the prize is passed on as given.
 */
#include "server/mode.h"

#include <algorithm>

#include "base/format.h"
#include "base/utf8.h"

namespace server {

std::unique_ptr<Mode> NewMode(std::string_view name, int64_t kills, double seconds, int64_t lives,
                              int64_t prize, const sim::World& w) {
  std::string key(base::TrimSpace(name));
  for (char& c : key) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  if (kills <= 0) kills = 20;
  // Negated so that NaN, which fails every comparison, takes the default too.
  if (!(seconds > 0)) seconds = 60;
  if (lives <= 0) lives = 3;
  if (key == "tdm" || key == "team" || key == "teamdeathmatch") return newTDM(kills, prize);
  if (key == "koth" || key == "hill" || key == "kingofthehill") return newKotH(w, prize, seconds);
  if (key == "elim" || key == "lives" || key == "elimination") return newElim(lives, prize);
  return newFFA();
}

// Widens from the first rectangle: {0, 0, 10, 10} and {20, 5, 10, 10} give {0, 0, 30, 15}.
sim::Rect boundingBox(const std::vector<sim::Rect>& rects) {
  double x0 = rects[0].X, y0 = rects[0].Y;
  double x1 = rects[0].X + rects[0].W, y1 = rects[0].Y + rects[0].H;
  for (const sim::Rect& r : rects) {
    x0 = std::min(x0, r.X);
    y0 = std::min(y0, r.Y);
    x1 = std::max(x1, r.X + r.W);
    y1 = std::max(y1, r.Y + r.H);
  }
  return {x0, y0, x1 - x0, y1 - y0};
}

std::vector<snapshot::FreqStanding> standingsFrom(const std::map<int64_t, int64_t>& byFreq) {
  std::vector<snapshot::FreqStanding> out;
  out.reserve(byFreq.size());
  for (const auto& [freq, value] : byFreq) out.push_back({freq, value});
  return out;
}

std::string winnerText(int64_t freq) { return base::Sprintf("FREQ %d WINS", freq); }

}  // namespace server
