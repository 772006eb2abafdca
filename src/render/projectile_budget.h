// How many projectiles a frame draws in full. A server may send any number, all in view; past
// these budgets the nearest to the ship the view follows are drawn as they always are, the next
// ones as single points and the rest not at all, so the cost of a frame stays bounded. A screen within
// the budget is drawn exactly as it would be without one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace render {

// Each is a glow blended over the arena: on two cores a software renderer fills about a thousand
// a frame at 30 frames a second or more, however they lie.
inline constexpr size_t kProjectileBudget = 1000;
inline constexpr size_t kProjectilePointBudget = 8192;
// Trails kept per tick: those of projectiles in view come first, so every projectile of a screen
// within the drawing budget has its trail.
inline constexpr size_t kTrailBudget = 2 * kProjectileBudget;
// Beyond the view, in pixels, that bullets keep their trails: more than a bullet crosses between
// two frames, so one entering the view arrives with its trail.
inline constexpr double kBulletTrailMargin = 400;
// The budgets are chosen once per snapshot, among the projectiles this far beyond the view, and
// again when the view has moved half of it since: what an update or a frame walks is what it
// may draw, never the whole flood.
inline constexpr double kPickDrift = 200;

// What the updates and frames of one snapshot walk: indices into its projectiles, ascending.
struct projectilePick {
  uint64_t snapshot = 0;  // the client's count of snapshots when picked; 0: pick again each time
  size_t count = 0;       // the snapshot's projectiles
  double camX = 0, camY = 0, viewW = 0, viewH = 0;
  bool budgeted = false;          // full holds the nearest in view rather than all near it
  std::vector<uint32_t> full{};   // drawn as ever (each still tested against the view)
  std::vector<uint32_t> points{}; // drawn as single points
  std::vector<uint32_t> trails{}; // plain projectiles that keep a trail
};

}  // namespace render
