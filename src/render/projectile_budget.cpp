// Picking the projectiles a frame draws in full, and those that keep a trail, when a server sends
// more than a screen can draw: the nearest to the view's centre win.
#include <algorithm>

#include "render/game.h"

namespace render {

namespace {

// Keeps the n best (lowest) of rank in its first n places.
void keepBest(std::vector<std::pair<double, uint32_t>>& rank, size_t from, size_t n) {
  if (rank.size() - from > n) {
    std::nth_element(rank.begin() + static_cast<std::ptrdiff_t>(from),
                     rank.begin() + static_cast<std::ptrdiff_t>(from + n), rank.end());
  }
}

}  // namespace

bool Game::pickProjectiles() {
  const std::vector<snapshot::Bullet>& bullets = snap->Bullets;
  size_t inView = 0;
  for (const snapshot::Bullet& b : bullets) inView += onScreen(b.Pos, 40) ? 1 : 0;
  if (inView <= kProjectileBudget) return false;
  const sim::Vec2 c{camX + viewW / 2, camY + viewH / 2};
  projRank.clear();
  for (size_t i = 0; i < bullets.size(); i++) {
    if (!onScreen(bullets[i].Pos, 40)) continue;
    const sim::Vec2 d = bullets[i].Pos.Sub(c);
    projRank.push_back({d.X * d.X + d.Y * d.Y, static_cast<uint32_t>(i)});
  }
  projShown.assign(bullets.size(), projectileShow::none);
  keepBest(projRank, 0, kProjectileBudget);
  for (size_t k = 0; k < kProjectileBudget; k++) projShown[projRank[k].second] = projectileShow::full;
  keepBest(projRank, kProjectileBudget, kProjectilePointBudget);
  const size_t points = std::min(projRank.size(), kProjectileBudget + kProjectilePointBudget);
  for (size_t k = kProjectileBudget; k < points; k++) projShown[projRank[k].second] = projectileShow::point;
  return true;
}

bool Game::pickTrails(double margin) {
  const std::vector<snapshot::Bullet>& bullets = snap->Bullets;
  auto plainNear = [&](const snapshot::Bullet& b) {
    return !(b.IsBomb || b.IsMine || b.IsShrapnel) && onScreen(b.Pos, margin);
  };
  size_t near = 0;
  for (const snapshot::Bullet& b : bullets) near += plainNear(b) ? 1 : 0;
  if (near <= kTrailBudget) return false;
  const sim::Vec2 c{camX + viewW / 2, camY + viewH / 2};
  // Those in view before all others: a projectile near the view lies within a few thousand
  // pixels of its centre, far below the offset.
  constexpr double kOutOfView = 1e12;
  projRank.clear();
  for (size_t i = 0; i < bullets.size(); i++) {
    if (!plainNear(bullets[i])) continue;
    const sim::Vec2 d = bullets[i].Pos.Sub(c);
    projRank.push_back({d.X * d.X + d.Y * d.Y + (onScreen(bullets[i].Pos, 40) ? 0 : kOutOfView),
                        static_cast<uint32_t>(i)});
  }
  keepBest(projRank, 0, kTrailBudget);
  trailKept.assign(bullets.size(), 0);
  for (size_t k = 0; k < kTrailBudget; k++) trailKept[projRank[k].second] = 1;
  return true;
}

}  // namespace render
