// The scoreboard under the stats panel: ships grouped by freq, the groups by team total, benched
// and offline ships last, cut short above the minimap. Its rows are what a spectator clicks to
// watch a ship.
#include <algorithm>

#include "base/satmath.h"
#include "render/colors.h"
#include "render/game.h"
#include "render/hud/hud_draw.h"
#include "render/hud/layout.h"
#include "ui/text.h"

namespace render {

using hud::ipart;

namespace {

// Value of the first standing listed for the freq, or 0 when the mode lists none for it.
int64_t standing(const snapshot::ModeState& m, int64_t freq) {
  for (const snapshot::FreqStanding& s : m.Standings) {
    if (s.Freq == freq) return s.Value;
  }
  return 0;
}

}  // namespace

// Binary search, so teamTotals must be in ascending freq order without duplicates, as
// sortScoreboard leaves it. A freq without ships totals 0.
int64_t Game::teamTotalOf(int64_t freq) const {
  auto it = std::lower_bound(teamTotals.begin(), teamTotals.end(), freq,
                             [](const teamTotal& t, int64_t f) { return t.freq < f; });
  return it != teamTotals.end() && it->freq == freq ? it->score : 0;
}

// Rebuilds both the team totals and the order of ships from the snapshot. The totals must be
// complete before the sort, because its comparison looks them up. scoreOrder holds indices into
// snap->Ships, so it is valid for this snapshot only.
void Game::sortScoreboard() {
  teamTotals.clear();
  scoreOrder.clear();
  if (!snap) return;
  const std::vector<snapshot::Ship>& ships = snap->Ships;
  for (size_t i = 0; i < ships.size(); i++) {
    const snapshot::Ship& s = ships[i];
    auto it = std::lower_bound(teamTotals.begin(), teamTotals.end(), s.Freq,
                               [](const teamTotal& t, int64_t f) { return t.freq < f; });
    // Inserting at the place the search found keeps teamTotals sorted for the next search.
    if (it == teamTotals.end() || it->freq != s.Freq) it = teamTotals.insert(it, teamTotal{s.Freq, 0, 0});
    // Saturates, so huge scores stay at the limit instead of overflowing.
    it->score = base::SatAdd(it->score, s.Score);
    it->players++;
    scoreOrder.push_back(i);
  }
  // Negative freqs come last. Within a freq the higher score leads; between freqs the higher total
  // does. Equal totals fall back to the lower freq, without which the ships of two tied teams
  // could mix and split their groups. Ships equal in all of this keep their snapshot order.
  std::stable_sort(scoreOrder.begin(), scoreOrder.end(), [&](size_t ia, size_t ib) {
    const snapshot::Ship& a = ships[ia];
    const snapshot::Ship& b = ships[ib];
    if ((a.Freq < 0) != (b.Freq < 0)) return a.Freq >= 0;
    if (a.Freq == b.Freq) return a.Score > b.Score;
    const int64_t ta = teamTotalOf(a.Freq), tb = teamTotalOf(b.Freq);
    if (ta != tb) return ta > tb;
    return a.Freq < b.Freq;
  });
}

void Game::drawScoreboard(const platform::Image& dst, double x, double y, double w, double bottom) {
  // Cleared before the return below, so no clickable rows of an earlier frame remain when there is
  // no snapshot.
  scoreRows.clear();
  sortScoreboard();
  if (!snap) return;
  const std::vector<snapshot::Ship>& ships = snap->Ships;
  const snapshot::ModeState& mode = snap->Mode;
  const std::string key = ui::modeKey(mode.Name);
  const int xi = ipart(x), xr = ipart(x + w);
  auto startsGroup = [&](size_t k) { return k == 0 || ships[scoreOrder[k]].Freq != ships[scoreOrder[k - 1]].Freq; };

  // The ships shown: all of them when the board fits above bottom, else as many as fit with a
  // line that counts the rest.
  const size_t n = scoreOrder.size();
  // The title takes 22 px, a ship 15 and a group's heading 17 more. With 100 px of room and one
  // team of six, the heights run 54, 69, 84, 99, and the fifth ship at 114 no longer fits.
  size_t shown = 0;
  double height = 22;
  for (size_t k = 0; k < n; k++) {
    const double h = height + (startsGroup(k) ? 17 : 0) + 15;
    if (y + h > bottom) break;
    height = h;
    shown++;
  }
  if (shown < n) {
    // Makes room for the line that counts the rest. In that example 99 + 15 is too much, so one
    // ship goes: three remain, the height is 84 + 15 = 99 and the line reads +3 more. After the
    // decrement, shown is the index of the dropped ship, so a heading that only it needed goes
    // too.
    while (shown > 0 && y + height + 15 > bottom) {
      shown--;
      height -= 15 + (startsGroup(shown) ? 17 : 0);
    }
    height += 15;
  }
  const char* title = key == "tdm" ? "DEATHMATCH" : key == "elim" ? "LIVES LEFT" : key == "koth" ? "THE HILL" : "SCORES";
  hud::panel(dst, x, y, w, height);
  hud::text(dst, title, xi + 8, ipart(y) + 14, Color{150, 160, 190, 255});

  auto right = [&](const std::string& s, int yy, Color c) { hud::text(dst, s, xr - hud::textW(s) - 8, yy, c); };
  // Y is the baseline of the last line drawn; headings and rows advance it before they draw, by
  // the same 17 and 15 px that the height was counted with.
  int Y = ipart(y) + 20;
  for (size_t k = 0; k < shown; k++) {
    const snapshot::Ship& s = ships[scoreOrder[k]];
    if (startsGroup(k)) {
      Y += 17;
      if (s.Freq < 0) {
        hud::text(dst, "OFFLINE", xi + 8, Y, freqColor(s.Freq));
      } else {
        const Color c = freqColor(s.Freq);
        hud::text(dst, hudf1("Fq %d", s.Freq), xi + 8, Y, c);
        const int64_t st = standing(mode, s.Freq);
        if (key == "elim") {
          right(hudf1("%d", st), Y, c);
        } else if (key == "koth") {
          right(hudf2("%d/%ds", st, mode.Target), Y, c);
        } else if (key == "tdm") {
          right(hudf2("%d/%d", st, mode.Target), Y, c);
        } else {
          right(hudf1("%d", teamTotalOf(s.Freq)), Y, c);
        }
      }
    }
    // Taken before Y advances, so the click area from Y + 2 to Y + 18 encloses the text drawn at Y
    // + 15.
    scoreRows.push_back(scoreRow{xi, Y + 2, xr, Y + 18, s.ID});
    const std::string prefix = s.ID == focusID ? ">" : "";
    std::string suffix;
    Color c = freqColor(s.Freq);
    int64_t value = s.Score;
    if (key == "elim") {
      if (s.Benched) {
        suffix = "  OUT";
        c = Color{110, 114, 132, 255};
      }
      // A ship without an entry counts as having 0 lives.
      auto it = mode.ShipLives.find(s.ID);
      value = it != mode.ShipLives.end() ? it->second : 0;
    }
    // Formatted before the name because its width decides how many characters the name may have.
    // On a board 200 px wide, a value of three digits leaves (200 - 21 - 8 - 7 - 18) / 7 = 20,
    // less one for the mark of the followed ship.
    const std::string shownValue = hudf1("%d", value);
    // The name gives way to the value: it keeps one blank before it, and the marks around the
    // name stay whole.
    const int room = (xr - hud::textW(shownValue) - 8 - 7 - (xi + 18)) / 7 -
                     static_cast<int>(prefix.size() + suffix.size());
    const std::string label = prefix + std::string(hud::headChars(pilotLabel(s), std::max(room, 0))) + suffix;
    Y += 15;
    hud::text(dst, label, xi + 18, Y, c);
    right(shownValue, Y, c);
  }
  if (shown < n) hud::text(dst, hudf1("+%d more", static_cast<int64_t>(n - shown)), xi + 18, Y + 15, freqColor(-1));
}

}  // namespace render
