// The pilot's log page: its geometry, and the scoping and summing of the log it charts.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "loadout/state.h"
#include "platform/image.h"
#include "ui/chart.h"

namespace render {

using platform::Rect;

inline constexpr int kLogRows = 9;     // rows of the list
inline constexpr int kLogRowH = 18;    // pixels per row

// The page's rectangles for a panel whose left edge is x0.
struct logRects {
  Rect panel;
  Rect scopeTabs[3];
  Rect chartTabs[4];
  Rect chart;
  Rect list;
  Rect track;
  Rect back;
};
logRects logLayout(int x0);

// The entries for which keep holds, in their order.
std::vector<loadout::LogEntry> filterLog(const std::vector<loadout::LogEntry>& log,
                                         const std::function<bool(const loadout::LogEntry&)>& keep);
// Scope 0: the entries of the latest run that logged any (the largest Session); 1: those of
// earlier runs; anything else: all of them.
std::vector<loadout::LogEntry> scopedLog(const std::vector<loadout::LogEntry>& log, int64_t scope);
// The series and rankings of a newest-first list, walked oldest first.
ui::logStats deriveLogStats(const std::vector<loadout::LogEntry>& log);
// Chart 0 kills and deaths, 1 the credit balance, 2 the kill/death ratio (the last two with their
// hover read-out), anything else the rivals; st is derived from scoped.
void drawLogChart(const platform::Image& dst, const Rect& area, int64_t chart, const ui::logStats& st,
                  const std::vector<loadout::LogEntry>& scoped);

}  // namespace render
