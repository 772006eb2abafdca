// Picking the projectiles a frame draws in full, and those that keep a trail, when a server sends
// more than a screen can draw: the nearest to the ship the view follows win.
#include <algorithm>
#include <cmath>

#include "client/client.h"
#include "render/game.h"

namespace render {

namespace {

using rank = std::vector<std::pair<double, uint32_t>>;

// Moves the n best (lowest) of rank[from:] to its front and appends their indices, ascending.
void takeBest(rank& r, size_t from, size_t n, std::vector<uint32_t>& out) {
  if (from >= r.size()) return;
  const auto first = r.begin() + static_cast<std::ptrdiff_t>(from);
  n = std::min(n, r.size() - from);
  if (r.size() - from > n) std::nth_element(first, first + static_cast<std::ptrdiff_t>(n), r.end());
  for (auto it = first; it != first + static_cast<std::ptrdiff_t>(n); ++it) out.push_back(it->second);
  std::sort(out.begin(), out.end());
}

bool plain(const snapshot::Bullet& b) { return !(b.IsBomb || b.IsMine || b.IsShrapnel); }

// Where the nearest projectiles win: the ship the view follows, which near an arena's edge lies
// away from the clamped view's centre; the view's centre in the free camera or without a ship.
sim::Vec2 pickCentre(Game& g) {
  const snapshot::Ship* s = g.freeCam ? nullptr : g.focusShip();
  return s ? s->Pos : g.viewCentre();
}

}  // namespace

void Game::pickProjectiles() {
  const std::vector<snapshot::Bullet>& bullets = snap->Bullets;
  projectilePick& p = projPick;
  const uint64_t serial = cl ? cl->Snapshots() : 0;
  if (serial != 0 && p.snapshot == serial && p.count == bullets.size() && p.viewW == viewW && p.viewH == viewH &&
      std::abs(camX - p.camX) <= kPickDrift && std::abs(camY - p.camY) <= kPickDrift) {
    return;
  }
  projPicks++;
  p = {.snapshot = serial, .count = bullets.size(), .camX = camX, .camY = camY, .viewW = viewW, .viewH = viewH};
  const double near = kBulletTrailMargin + kPickDrift;
  projNear.clear();
  size_t inView = 0, plainNear = 0;
  for (size_t i = 0; i < bullets.size(); i++) {
    if (!onScreen(bullets[i].Pos, near)) continue;
    projNear.push_back(static_cast<uint32_t>(i));
    inView += onScreen(bullets[i].Pos, 40) ? 1 : 0;
    plainNear += plain(bullets[i]) ? 1 : 0;
  }
  const sim::Vec2 c = pickCentre(*this);
  auto dist = [&](const snapshot::Bullet& b) {
    const sim::Vec2 d = b.Pos.Sub(c);
    return d.X * d.X + d.Y * d.Y;
  };
  p.budgeted = inView > kProjectileBudget || projNear.size() > kProjectileBudget + kProjectilePointBudget;
  if (!p.budgeted) {
    p.full = projNear;
  } else {
    projRank.clear();
    for (uint32_t i : projNear) {
      if (onScreen(bullets[i].Pos, 40)) projRank.push_back({dist(bullets[i]), i});
    }
    takeBest(projRank, 0, kProjectileBudget, p.full);
    takeBest(projRank, kProjectileBudget, kProjectilePointBudget, p.points);
  }
  if (plainNear <= kTrailBudget) {
    for (uint32_t i : projNear) {
      if (plain(bullets[i])) p.trails.push_back(i);
    }
  } else {
    pickTrails();
  }
  if (!cl || serial == 0) return;
  // The client moves only what this pick may draw, until the next snapshot.
  projNear.clear();
  for (const std::vector<uint32_t>* l : {&p.full, &p.points, &p.trails}) projNear.insert(projNear.end(), l->begin(), l->end());
  std::sort(projNear.begin(), projNear.end());
  projNear.erase(std::unique(projNear.begin(), projNear.end()), projNear.end());
  cl->InterpolateOnly(serial, projNear);
}

const std::vector<uint32_t>& Game::bombsAndMines() {
  const std::vector<snapshot::Bullet>& bullets = snap->Bullets;
  const uint64_t serial = cl ? cl->Snapshots() : 0;
  if (serial != 0 && heavyPick.snapshot == serial && heavyPick.count == bullets.size()) return heavyPick.list;
  heavyPick.snapshot = serial;
  heavyPick.count = bullets.size();
  heavyPick.list.clear();
  for (size_t i = 0; i < bullets.size(); i++) {
    if (bullets[i].IsBomb || bullets[i].IsMine) heavyPick.list.push_back(static_cast<uint32_t>(i));
  }
  return heavyPick.list;
}

void Game::pickTrails() {
  const std::vector<snapshot::Bullet>& bullets = snap->Bullets;
  const sim::Vec2 c = pickCentre(*this);
  // Those in view before those near it, and those before the rest: a projectile near the view
  // lies within a few thousand pixels of the centre, far below the offset.
  constexpr double kOutOfView = 1e12;
  projRank.clear();
  for (uint32_t i : projNear) {
    const snapshot::Bullet& b = bullets[i];
    if (!plain(b)) continue;
    const double away = onScreen(b.Pos, 40) ? 0 : onScreen(b.Pos, kBulletTrailMargin) ? kOutOfView : 2 * kOutOfView;
    const sim::Vec2 d = b.Pos.Sub(c);
    projRank.push_back({d.X * d.X + d.Y * d.Y + away, i});
  }
  takeBest(projRank, 0, kTrailBudget, projPick.trails);
}

}  // namespace render
