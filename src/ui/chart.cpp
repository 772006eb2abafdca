#include "ui/chart.h"

#include <algorithm>
#include <cmath>

#include "base/format.h"
#include "base/numconv.h"
#include "platform/text.h"
#include "platform/vector.h"
#include "ui/draw.h"
#include "ui/hit.h"
#include "ui/input.h"
#include "ui/text.h"

namespace ui {

namespace {

constexpr Color kFrame{60, 68, 96, 255};
constexpr Color kDim{150, 158, 188, 255};
constexpr Color kGuide{90, 98, 130, 160};
constexpr Color kTipFill{20, 24, 40, 240};
constexpr Color kTipText{235, 240, 255, 255};
constexpr Color kTitle{220, 230, 255, 255};
constexpr Color kNone{170, 178, 205, 255};
constexpr Color kBarName{220, 226, 245, 255};
constexpr Color kTrack{26, 30, 46, 220};
constexpr Color kThumb{96, 108, 150, 255};

void text(const platform::Image& dst, std::string_view s, int x, int y, Color c) {
  platform::DrawText(dst, s, platform::BitmapFace(), x, y, c);
}

int textW(std::string_view s) { return 7 * static_cast<int>(std::min<size_t>(s.size(), 1 << 20)); }

float f32(double v) { return static_cast<float>(v); }

// The largest point, starting from 0 (a NaN point never wins).
double peak(std::span<const double> points, double from) {
  for (double v : points) {
    if (v > from) from = v;
  }
  return from;
}

// The quad of a butt-ended line from a to b as a sub-path; none for a point.
void addSegment(platform::Path& path, platform::PathPoint a, platform::PathPoint b, float width) {
  const float dx = b.X - a.X, dy = b.Y - a.Y, len = std::hypot(dx, dy);
  if (!(len > 0) || !std::isfinite(len)) return;
  const float nx = -dy / len * width / 2, ny = dx / len * width / 2;
  path.MoveTo(a.X + nx, a.Y + ny);
  path.LineTo(b.X + nx, b.Y + ny);
  path.LineTo(b.X - nx, b.Y - ny);
  path.LineTo(a.X - nx, a.Y - ny);
}

// c continues the line from a through b in the same direction, to far below a pixel.
bool straight(platform::PathPoint a, platform::PathPoint b, platform::PathPoint c) {
  const double ux = b.X - a.X, uy = b.Y - a.Y, vx = c.X - b.X, vy = c.Y - b.Y;
  const double cross = ux * vy - uy * vx, dot = ux * vx + uy * vy;
  return dot > 0 && std::fabs(cross) <= 1e-4 * std::hypot(ux, uy) * std::hypot(vx, vy);
}

}  // namespace

double kdRatio(int64_t kills, int64_t deaths) {
  if (deaths == 0) return static_cast<double>(kills);
  return static_cast<double>(kills) / static_cast<double>(deaths);
}

void drawLineChart(const platform::Image& dst, const Rect& r, std::span<const lineSeries> series) {
  strokeRect(dst, r, kFrame, 1);
  double maxV = 0;
  size_t maxN = 0;
  for (const lineSeries& s : series) {
    maxV = peak(s.points, maxV);
    maxN = std::max(maxN, s.points.size());
  }
  if (maxN < 2 || maxV <= 0) {
    text(dst, "not enough data yet - fight a few rounds", r.MinX + 12, r.MinY + 24, kDim);
    return;
  }
  const double w = r.W() - 12, h = r.H() - 12;
  const double left = r.MinX + 6, bottom = r.MaxY - 6;
  const double step = w / static_cast<double>(maxN - 1);
  // Each series is one anti-aliased fill of its segments' quads, and a run of segments on one
  // straight line (a streak of kills, a spell without deaths) is one quad: a stroke per segment
  // would build a mesh and its fringe 499 times for a log of 500 entries.
  platform::Path path;
  for (const lineSeries& s : series) {
    path.Reset();
    const auto at = [&](size_t j) {
      return platform::PathPoint{f32(left + static_cast<double>(j) * step), f32(bottom - s.points[j] * h / maxV)};
    };
    const size_t n = s.points.size();
    size_t from = 0;
    for (size_t j = 1; j < n; j++) {
      if (j + 1 < n && straight(at(from), at(j), at(j + 1))) continue;
      addSegment(path, at(from), at(j), 1.8f);
      from = j;
    }
    platform::FillPath(dst, path, s.col, true);
  }
  text(dst, base::Sprintf("%.0f", maxV), r.MinX + 4, r.MinY + 14, kDim);
  int x = r.MinX + 8;
  for (const lineSeries& s : series) {
    text(dst, s.label, x, r.MaxY - 6, s.col);
    x += textW(s.label) + 18;
  }
}

void drawChartTooltip(const platform::Image& dst, const Rect& r, std::span<const double> series,
                      const std::function<std::string_view(size_t)>& whenOf, size_t entries, std::string_view label,
                      Color col) {
  if (series.size() < 2 || !hover(r)) return;
  const double maxV = peak(series, 0);
  if (!(maxV > 0)) return;
  const int64_t n = static_cast<int64_t>(std::min<size_t>(series.size(), 1 << 30)) - 1;
  const double w = r.W() - 12;
  const int64_t i = std::clamp<int64_t>(
      base::SaturateCast<int64_t>((cursorX() - r.MinX - 6) / w * static_cast<double>(n) + 0.5), 0, n);
  const double v = series[static_cast<size_t>(i)];
  const double x = r.MinX + 6 + static_cast<double>(i) * w / static_cast<double>(n);
  platform::StrokeLine(dst, f32(x), static_cast<float>(r.MinY), f32(x), static_cast<float>(r.MaxY), 1, kGuide, false);
  platform::FillCircle(dst, f32(x), f32(r.MaxY - 6 - (r.H() - 12) * v / maxV), 3, col, true);

  const std::string first = label == "K/D" ? base::Sprintf("K/D: %.2f", v) : base::Sprintf("%s: %.0f", label, v);
  // Point i of a series derived oldest first is entry (entries - 1 - i) of the newest-first list.
  const int64_t k = static_cast<int64_t>(std::min<size_t>(entries, 1 << 30)) - 1 - i;
  const std::string_view second = k >= 0 && k < static_cast<int64_t>(entries) && whenOf
                                      ? whenOf(static_cast<size_t>(k))
                                      : std::string_view();
  int bw = textW(first) + 16;
  if (!second.empty()) bw = std::max(bw, textW(second) + 16);
  const int xi = base::SaturateCast<int>(x);
  const int bl = xi + bw + 10 > r.MaxX ? xi - bw - 10 : xi + 10;
  const Rect box{bl, r.MinY + 8, bl + bw, r.MinY + 42};
  fillRect(dst, box, kTipFill);
  strokeRect(dst, box, col, 1);
  text(dst, first, bl + 8, r.MinY + 22, kTipText);
  if (!second.empty()) text(dst, second, bl + 8, r.MinY + 36, kDim);
}

std::vector<rc> rankOf(const std::map<std::string, int64_t>& counts) {
  std::vector<rc> out;
  out.reserve(counts.size());
  for (const auto& [name, n] : counts) out.push_back({name, n});
  std::stable_sort(out.begin(), out.end(), [](const rc& a, const rc& b) {
    if (a.n != b.n) return a.n > b.n;
    return a.name < b.name;
  });
  return out;
}

void drawRankBars(const platform::Image& dst, const Rect& r, std::string_view title,
                  const std::map<std::string, int64_t>& counts, Color col) {
  text(dst, title, r.MinX, r.MinY + 12, kTitle);
  const std::vector<rc> rank = rankOf(counts);
  if (rank.empty()) {
    text(dst, "(none yet)", r.MinX, r.MinY + 34, kNone);
    return;
  }
  const double top = static_cast<double>(rank[0].n);
  // The colour comes opaque; the bar is that colour at alpha 90, premultiplied as drawing takes it.
  constexpr uint8_t kBarAlpha = 90;
  const Color bar{platform::Premultiply(col.R, kBarAlpha), platform::Premultiply(col.G, kBarAlpha),
                  platform::Premultiply(col.B, kBarAlpha), kBarAlpha};
  for (size_t row = 0; row < rank.size() && row < 5; row++) {
    const int y = r.MinY + 30 + 22 * static_cast<int>(row);
    // Counts made from a log are at least 1; a ranking of nothing but zeros draws no bars.
    const double bw = top > 0 ? (r.W() - 60) * static_cast<double>(rank[row].n) / top : 0;
    if (bw > 0) {
      const float x = static_cast<float>(r.MinX), yt = static_cast<float>(y - 9);
      fillRect(dst, x, yt, x + f32(bw), yt + 12, bar);
    }
    text(dst, trunc(rank[row].name, 12), r.MinX + 2, y, kBarName);
    text(dst, base::Sprintf("%d", rank[row].n), r.MaxX - 22, y, col);
  }
}

void drawRivals(const platform::Image& dst, const Rect& r, const logStats& s) {
  strokeRect(dst, r, kFrame, 1);
  const int mid = r.MinX + r.W() / 2;
  drawRankBars(dst, Rect{r.MinX + 8, r.MinY + 8, mid - 8, r.MaxY - 8}, "YOU KILLED", s.victims,
               Color{120, 220, 140, 255});
  drawRankBars(dst, Rect{mid + 8, r.MinY + 8, r.MaxX - 8, r.MaxY - 8}, "KILLED YOU", s.killers,
               Color{235, 120, 120, 255});
}

void drawListScrollbar(const platform::Image& dst, const Rect& track, int64_t total, int64_t visible,
                       int64_t offset) {
  fillRect(dst, track, kTrack);
  // Counts beyond any list keep the products below in range.
  constexpr int64_t kMax = int64_t{1} << 31;
  total = std::clamp<int64_t>(total, 0, kMax);
  visible = std::clamp<int64_t>(visible, 0, kMax);
  if (visible >= total) return;
  const int64_t h = track.H();
  const int64_t th = std::min(h, std::max<int64_t>(16, h * visible / total));
  // An offset past either end is drawn at that end, so the thumb never leaves its track.
  offset = std::clamp<int64_t>(offset, 0, total - visible);
  const int64_t tt = track.MinY + (h - th) * offset / (total - visible);
  fillRect(dst, Rect{track.MinX, static_cast<int>(tt), track.MaxX, static_cast<int>(tt + th)}, kThumb);
}

}  // namespace ui
