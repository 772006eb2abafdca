/*
 * Keeps the arena's ship list, event queue and obstacle lookup. Ships are found by a linear scan
 * for their ID, and removing one also removes its projectiles. The obstacle queries all end in
 * ObstaclesInRect, which appends candidates from the bucket index, or the whole list when the
 * index is absent or was built for another obstacle count, so callers must still test each
 * rectangle exactly.
 */
#include "sim/world.h"

#include <algorithm>
#include <cmath>

namespace sim {

Ship& World::AddShip(std::unique_ptr<Ship> ship) {
  if (ship->ID == 0) ship->ID = NewID();
  Ships.push_back(std::move(ship));
  return *Ships.back();
}

Ship* World::FindShip(uint64_t id) {
  for (auto& s : Ships)
    if (s->ID == id) return s.get();
  return nullptr;
}

std::unique_ptr<Ship> World::RemoveShip(uint64_t id) {
  auto it = std::find_if(Ships.begin(), Ships.end(), [&](const auto& s) { return s->ID == id; });
  if (it == Ships.end()) return nullptr;
  // Projectiles hold a plain reference to their owner, so they leave with it.
  const Ship* gone = it->get();
  std::erase_if(Bullets, [&](const Bullet& b) { return b.Owner == gone; });
  // Ownership moves out first; erasing a slot that still held the ship would destroy it.
  std::unique_ptr<Ship> out = std::move(*it);
  Ships.erase(it);
  return out;
}

std::vector<Event> World::DrainEvents() {
  std::vector<Event> out;
  out.swap(Events);
  return out;
}

void World::BuildObstacleIndex() {
  obsIndex = obstacleIndex::Build(Obstacles, Width, Height);
  obsGen = 0;
}

const std::vector<Rect>& World::obstaclesNearRect(const Rect& q) {
  obsScratch.clear();
  ObstaclesInRect(obsScratch, q);
  return obsScratch;
}

// Queries the segment's bounding box grown by margin on each side: (10, 50) to (30, 20) with
// margin 5 gives the rectangle {5, 15, 30, 40}.
const std::vector<Rect>& World::obstaclesNearSegment(Vec2 a, Vec2 b, double margin) {
  return obstaclesNearRect({std::min(a.X, b.X) - margin, std::min(a.Y, b.Y) - margin,
                            std::abs(a.X - b.X) + 2 * margin, std::abs(a.Y - b.Y) + 2 * margin});
}

void World::ObstaclesInRect(std::vector<Rect>& out, const Rect& q) {
  // An index built over an older list would report the wrong rectangles; scan the list instead.
  if (!obsIndex || obsIndex->stamp.size() != Obstacles.size()) {
    out.insert(out.end(), Obstacles.begin(), Obstacles.end());
    return;
  }
  obsGen++;
  obsIndex->Walk(q, obsGen, [&](int32_t i) {
    out.push_back(Obstacles[static_cast<size_t>(i)]);
    return false;
  });
}

}  // namespace sim
