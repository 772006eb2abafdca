#include "snapshot/mapinfo.h"

namespace snapshot {

void MapInfo::Init() {
  index_ = sim::obstacleIndex::Build(Obstacles, Width, Height);
  safeIndex_.reset();
  if (!SafeZones.empty()) safeIndex_ = sim::obstacleIndex::Build(SafeZones, Width, Height);
}

namespace {

// The grid over rects when it was built over them (a list of another length has changed since).
sim::obstacleIndex* over(std::optional<sim::obstacleIndex>& index, const std::vector<sim::Rect>& rects) {
  return index && index->stamp.size() == rects.size() ? &*index : nullptr;
}

// The grid's bucket candidates, or the whole list when there is no grid.
std::vector<sim::Rect>& query(std::optional<sim::obstacleIndex>& index, uint64_t& gen,
                              const std::vector<sim::Rect>& all, std::vector<sim::Rect>& dst,
                              const sim::Rect& view) {
  if (sim::obstacleIndex* ix = over(index, all)) {
    ix->Walk(view, ++gen, [&](int32_t i) {
      dst.push_back(all[static_cast<size_t>(i)]);
      return false;
    });
  } else {
    dst.insert(dst.end(), all.begin(), all.end());
  }
  return dst;
}

// p lies in some rectangle of the grid grown by margin (edges inclusive); false without a grid.
bool blocked(std::optional<sim::obstacleIndex>& index, uint64_t& gen, const std::vector<sim::Rect>& rects,
             sim::Vec2 p, double margin) {
  sim::obstacleIndex* ix = over(index, rects);
  if (!ix) return false;
  const sim::Rect q{p.X - margin, p.Y - margin, 2 * margin, 2 * margin};
  return ix->Walk(q, ++gen, [&](int32_t i) { return rects[static_cast<size_t>(i)].Expand(margin).Contains(p); });
}

}  // namespace

std::vector<sim::Rect>& MapInfo::ObstaclesInRect(std::vector<sim::Rect>& dst,
                                                 const sim::Rect& view) {
  return query(index_, gen_, Obstacles, dst, view);
}

std::vector<sim::Rect>& MapInfo::SafeZonesInRect(std::vector<sim::Rect>& dst,
                                                 const sim::Rect& view) {
  return query(safeIndex_, gen_, SafeZones, dst, view);
}

bool MapInfo::Blocked(sim::Vec2 p, double radius) { return blocked(index_, gen_, Obstacles, p, radius); }

bool MapInfo::InSafeZone(sim::Vec2 p) {
  if (over(safeIndex_, SafeZones)) return blocked(safeIndex_, gen_, SafeZones, p, 0);
  if (SafeZone.W > 0 && SafeZone.Contains(p)) return true;
  for (const sim::Rect& r : SafeZones) {
    if (r.Contains(p)) return true;
  }
  return false;
}

}  // namespace snapshot
