#include "snapshot/mapinfo.h"

namespace snapshot {

void MapInfo::Init() {
  index_ = sim::NewRectIndex(Obstacles, Width, Height);
  safeIndex_.reset();
  if (!SafeZones.empty()) safeIndex_ = sim::NewRectIndex(SafeZones, Width, Height);
}

namespace {

// The index's bucket candidates, or the whole list when there is no index.
std::vector<sim::Rect>& query(std::optional<sim::RectIndex>& index,
                              const std::vector<sim::Rect>& all, std::vector<sim::Rect>& dst,
                              const sim::Rect& view) {
  if (index) {
    index->InRect(dst, view);
  } else {
    dst.insert(dst.end(), all.begin(), all.end());
  }
  return dst;
}

}  // namespace

std::vector<sim::Rect>& MapInfo::ObstaclesInRect(std::vector<sim::Rect>& dst,
                                                 const sim::Rect& view) {
  return query(index_, Obstacles, dst, view);
}

std::vector<sim::Rect>& MapInfo::SafeZonesInRect(std::vector<sim::Rect>& dst,
                                                 const sim::Rect& view) {
  return query(safeIndex_, SafeZones, dst, view);
}

bool MapInfo::Blocked(sim::Vec2 p, double radius) {
  return index_ && index_->Blocked(p, radius);
}

bool MapInfo::InSafeZone(sim::Vec2 p) {
  if (safeIndex_) return safeIndex_->Blocked(p, 0);
  if (SafeZone.W > 0 && SafeZone.Contains(p)) return true;
  for (const sim::Rect& r : SafeZones) {
    if (r.Contains(p)) return true;
  }
  return false;
}

}  // namespace snapshot
