// The pilot's log page's drawing: the summary line, the tabs, the chosen chart and the newest-first
// list of the scoped entries with its scroll bar.
#include <algorithm>
#include <string>
#include <vector>

#include "base/format.h"
#include "client/client.h"
#include "render/game.h"
#include "render/hud/hud_draw.h"
#include "render/menu/log_page.h"
#include "render/menu/menu.h"
#include "ui/chart.h"
#include "ui/credit.h"
#include "ui/draw.h"
#include "ui/text.h"
#include "ui/widgets.h"

namespace render {

namespace {

// Draws the pilot's log page afresh from the client's log on each call. drawLogMenu narrows the
// log to the chosen scope once, derives the statistics from that list, and hands both to the
// header, the chart and the rows, so the three agree. EXP and credits in the header are the
// exception: they are the current values, whatever the scope. drawLogChart uses no game state and
// can be called on its own with any list and the statistics derived from it.
constexpr Color kDimText{150, 158, 188, 255};
constexpr Color kRowText{210, 216, 238, 255};
constexpr Color kDeathText{235, 120, 120, 255};
constexpr Color kKillLine{120, 220, 140, 255};
constexpr Color kKDLine{120, 210, 235, 255};

constexpr std::string_view kScopeLabels[] = {"THIS SESSION", "PREVIOUS", "ALL TIME"};
constexpr std::string_view kChartLabels[] = {"KILLS/DEATHS", "CREDITS", "K/D RATIO", "RIVALS"};

// One list row with its baseline at y.
void drawLogRow(const platform::Image& dst, const loadout::LogEntry& e, int x, int y) {
  hud::text(dst, e.When, x, y, kDimText);
  // Death is tested before Prize, the same order in which deriveLogStats counts, so an entry with
  // both flags is a death in the list and in the totals.
  if (e.Death) {
    // A death with no killer's name is one by the pilot's own bomb: its blast spares nobody.
    const std::string by = e.Victim.empty() ? "your own bomb" : ui::trunc(e.Victim, 16);
    // The limit of 16 includes the two dots: the 19 bytes of "KillerWithALongName" become
    // "KillerWithALon..".
    hud::text(dst, "killed by " + by, x + 96, y, kDeathText);
    return;
  }
  if (e.Prize) {
    // For a prize, Victim holds the name of the mode that was won.
    hud::text(dst, "won " + ui::trunc(e.Victim, 22), x + 96, y, kRowText);
    ui::creditText(dst, "+" + ui::cr(e.Money), x + 316, y, kGold);
    return;
  }
  hud::text(dst, "destroyed " + ui::trunc(e.Victim, 16), x + 96, y, kRowText);
  ui::creditText(dst, "+" + ui::cr(e.Money), x + 316, y, kRowText);
  hud::text(dst, base::Sprintf("+%d exp", e.Exp), x + 406, y, kRowText);
}

}  // namespace

void drawLogChart(const platform::Image& dst, const Rect& area, int64_t chart, const ui::logStats& st,
                  const std::vector<loadout::LogEntry>& scoped) {
  // Indexes scoped directly, so k counts from the newest entry, while the series run oldest first.
  // The view points into scoped, which must outlive the call.
  const auto whenOf = [&scoped](size_t k) { return std::string_view(scoped[k].When); };
  switch (chart) {
    case 0: {
      const ui::lineSeries s[] = {{st.killSeries, kKillLine, "kills"}, {st.deathSeries, kDeathText, "deaths"}};
      ui::drawLineChart(dst, area, s);
      break;
    }
    case 1: {
      const ui::lineSeries s[] = {{st.creditSeries, kGold, "credits"}};
      ui::drawLineChart(dst, area, s);
      ui::drawChartTooltip(dst, area, st.creditSeries, whenOf, scoped.size(), "credits", kGold);
      break;
    }
    case 2: {
      const ui::lineSeries s[] = {{st.kdSeries, kKDLine, "K/D"}};
      ui::drawLineChart(dst, area, s);
      ui::drawChartTooltip(dst, area, st.kdSeries, whenOf, scoped.size(), "K/D", kKDLine);
      break;
    }
    // Takes chart 3 and also any value outside the tabs' range.
    default: ui::drawRivals(dst, area, st); break;
  }
}

// Later calls paint over earlier ones, so the panel comes first and the focus ring last.
void Game::drawLogMenu(const platform::Image& dst) {
  const int x0 = menuLayout().x0;
  const logRects l = logLayout(x0);
  ui::fillRect(dst, l.panel, kPanelFill);
  ui::strokeRect(dst, l.panel, kPanelOutline, 2);
  // Gives the conditional below a vector to refer to when there is no client. It is never deleted,
  // so no destructor runs at exit.
  static const auto& kNoLog = *new std::vector<loadout::LogEntry>();
  const std::vector<loadout::LogEntry> scoped = scopedLog(cl ? cl->PilotLog() : kNoLog, logScope);
  const ui::logStats st = deriveLogStats(scoped);

  hud::text(dst, "PILOT'S LOG", x0 + 24, 138, kTitleColor);
  // Without its ship in the snapshot (before the first one arrives) the pilot shows 0 EXP.
  const snapshot::Ship* own = playerShip();
  // Without deaths the ratio is the number of kills: one kill and no death reads 1.00, and an
  // empty scope reads 0.00.
  const std::string header = base::Sprintf("Kills %d   Deaths %d   K/D %.2f   EXP %d   Credits %s", st.kills, st.deaths,
                                           ui::kdRatio(st.kills, st.deaths), own ? own->Exp : int64_t{0},
                                           ui::cr(cl ? cl->Money() : 0));
  ui::creditText(dst, header, x0 + 150, 138, kDimText);

  for (int i = 0; i < 3; i++) ui::drawMenuButton(dst, l.scopeTabs[i], kScopeLabels[i], logScope == i, false);
  for (int i = 0; i < 4; i++) ui::drawMenuButton(dst, l.chartTabs[i], kChartLabels[i], logChart == i, false);

  drawLogChart(dst, l.chart, logChart, st, scoped);

  const int64_t n = static_cast<int64_t>(scoped.size());
  // n counts the scoped entries, so this also shows under "PREVIOUS" when the log holds only one
  // run.
  if (n == 0) hud::text(dst, "No combat yet. Your kills and deaths will show up here.", x0 + 24, 460, kDimText);
  // Keeps a negative scroll out of the size_t cast below. A scroll past the end draws no rows, as
  // k < n fails at once.
  const int64_t first = std::max<int64_t>(0, logScroll);
  for (int64_t k = first; k < n && k < first + kLogRows; k++) {
    // With logScroll 3 and 20 entries, entries 3 to 11 are drawn at baselines 458 to 602.
    drawLogRow(dst, scoped[static_cast<size_t>(k)], x0 + 24, 458 + kLogRowH * static_cast<int>(k - first));
  }
  ui::drawListScrollbar(dst, l.track, n, kLogRows, logScroll);
  ui::drawMenuButton(dst, l.back, "<< BACK", false, false);
  drawFocusRing(dst);
}

}  // namespace render
