// Scoping the pilot's log by program run, and summing it up for the charts.
#include <algorithm>

#include "render/menu/log_page.h"

namespace render {

// Narrows the log to a scope and sums it up, without touching the input list. scopedLog picks
// entries through filterLog, which keeps their order, so its result is still newest first, as
// deriveLogStats needs.
std::vector<loadout::LogEntry> filterLog(const std::vector<loadout::LogEntry>& log,
                                         const std::function<bool(const loadout::LogEntry&)>& keep) {
  std::vector<loadout::LogEntry> out;
  for (const loadout::LogEntry& e : log) {
    if (keep(e)) out.push_back(e);
  }
  return out;
}

std::vector<loadout::LogEntry> scopedLog(const std::vector<loadout::LogEntry>& log, int64_t scope) {
  if (scope != 0 && scope != 1) return log;
  const auto bySession = [](const loadout::LogEntry& a, const loadout::LogEntry& b) { return a.Session < b.Session; };
  // Searches for the largest Session instead of trusting the first entry. The empty case is split
  // off because max_element would return end().
  const int64_t top = log.empty() ? 0 : std::max_element(log.begin(), log.end(), bySession)->Session;
  if (scope == 0) return filterLog(log, [top](const loadout::LogEntry& e) { return e.Session == top; });
  return filterLog(log, [top](const loadout::LogEntry& e) { return e.Session < top; });
}

ui::logStats deriveLogStats(const std::vector<loadout::LogEntry>& log) {
  ui::logStats s;
  s.killSeries.reserve(log.size());
  s.deathSeries.reserve(log.size());
  s.creditSeries.reserve(log.size());
  s.kdSeries.reserve(log.size());
  for (auto it = log.rbegin(); it != log.rend(); ++it) {
    const loadout::LogEntry& e = *it;
    if (e.Death) {
      // An unnamed killer still counts in deaths, so the ranking can add up to less than the
      // total.
      if (!e.Victim.empty()) s.killers[e.Victim]++;
      s.deaths++;
    } else if (!e.Prize) {
      if (!e.Victim.empty()) s.victims[e.Victim]++;
      s.kills++;
    }
    // Each entry adds one point to all four series, prizes included, so they stay as long as the
    // log and share their indexes.
    s.killSeries.push_back(static_cast<double>(s.kills));
    s.deathSeries.push_back(static_cast<double>(s.deaths));
    s.creditSeries.push_back(static_cast<double>(e.Credits));
    s.kdSeries.push_back(ui::kdRatio(s.kills, s.deaths));
  }
  return s;
}

}  // namespace render
