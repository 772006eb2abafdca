// How many projectiles a frame draws in full. A server may send any number, all in view; past
// these budgets the nearest to the view's centre are drawn as they always are, the next ones as
// single points and the rest not at all, so the cost of a frame stays bounded. A screen within
// the budget is drawn exactly as it would be without one.
#pragma once

#include <cstddef>
#include <cstdint>

namespace render {

inline constexpr size_t kProjectileBudget = 2000;
inline constexpr size_t kProjectilePointBudget = 8192;
// Trails kept per tick: those of projectiles in view come first, so every projectile of a screen
// within the drawing budget has its trail.
inline constexpr size_t kTrailBudget = 2 * kProjectileBudget;

// What a frame does with one projectile.
enum class projectileShow : uint8_t { none, point, full };

}  // namespace render
