// Charts of the pilot's log: line charts with a hover read-out, two rankings side by side, and the
// list's scroll bar. Pure drawing of their arguments (the read-out also looks at the cursor); they
// keep no state, so the page recomputes everything from the log each frame.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/color.h"
#include "platform/image.h"

namespace ui {

using platform::Color;
using platform::Rect;

// The summary of a list of log entries: every series has one point per entry, oldest first.
struct logStats {
  std::vector<double> killSeries;    // kills counted so far
  std::vector<double> deathSeries;   // deaths counted so far
  std::vector<double> creditSeries;  // the balance after each entry
  std::vector<double> kdSeries;      // kill/death ratio so far
  std::map<std::string, int64_t> victims;  // kills per victim name
  std::map<std::string, int64_t> killers;  // deaths per killer name
  int64_t kills = 0;
  int64_t deaths = 0;
};

// One bar of a ranking.
struct rc {
  std::string name;
  int64_t n = 0;
};

// One line of a line chart.
struct lineSeries {
  std::span<const double> points;
  Color col;
  std::string_view label;
};

// Kills divided by deaths; kills itself when there are no deaths.
double kdRatio(int64_t kills, int64_t deaths);

// One line per series over a common scale from 0 to the largest point, the maximum in the top
// left corner and a legend along the bottom. Fewer than two points, or nothing above 0, shows a
// line saying there is not enough data instead.
void drawLineChart(const platform::Image& dst, const Rect& r, std::span<const lineSeries> series);

// While the cursor is over the chart: a guide line and a dot on the nearest point of the series,
// and a box with the label and value above the time of the entry it belongs to. whenOf gives the
// time text of entry k of the newest-first list of entries many entries.
void drawChartTooltip(const platform::Image& dst, const Rect& r, std::span<const double> series,
                      const std::function<std::string_view(size_t)>& whenOf, size_t entries, std::string_view label,
                      Color col);

// The ranking sorted by count (larger first), equal counts by name in byte order.
std::vector<rc> rankOf(const std::map<std::string, int64_t>& counts);
// The title and the first five of the ranking as bars scaled to the top count.
void drawRankBars(const platform::Image& dst, const Rect& r, std::string_view title,
                  const std::map<std::string, int64_t>& counts, Color col);
// "YOU KILLED" on the left half and "KILLED YOU" on the right, in an outlined rectangle.
void drawRivals(const platform::Image& dst, const Rect& r, const logStats& s);

// The track, and a thumb when not every row fits (never shorter than 16 pixels).
void drawListScrollbar(const platform::Image& dst, const Rect& track, int64_t total, int64_t visible,
                       int64_t offset);

}  // namespace ui
