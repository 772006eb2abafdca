// Remote ships and projectiles are drawn a short delay behind the newest snapshot, between two
// recorded ones; the delay follows the measured arrival rhythm so that a steady link waits about
// one and a half snapshot intervals and a jittery one waits longer, up to the maximum.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "client/client.h"

namespace client {
namespace {

constexpr double kTwoPi = 2 * std::numbers::pi;
constexpr double kMaxExtrapolate = 0.13;  // s: own projectiles run ahead of their snapshot no further

double wrap(double d) {
  d = std::fmod(d, kTwoPi);
  if (d > std::numbers::pi) {
    d -= kTwoPi;
  } else if (d <= -std::numbers::pi) {
    d += kTwoPi;
  }
  return d;
}

double seconds(Duration d) { return std::chrono::duration<double>(d).count(); }

// Whole nanoseconds by truncation, saturated for absurd values.
Duration nanos(double s) {
  const double ns = s * 1e9;
  if (!(ns < 9.2e18)) return Duration(INT64_MAX);
  if (!(ns > -9.2e18)) return Duration(INT64_MIN);
  return Duration(static_cast<int64_t>(ns));
}

sim::Vec2 lerp(sim::Vec2 a, sim::Vec2 b, double t) { return a.Add(b.Sub(a).Scale(t)); }

}  // namespace

double angleDiff(double a, double b) { return wrap(a - b); }

double lerpAngle(double a, double b, double t) { return a + wrap(b - a) * t; }

void Client::pushHistory() {
  snapAt = now();
  updateDelay();
  bulletBase = snap.Bullets;

  histFrame f;
  f.at = snapAt;
  f.ships.reserve(snap.Ships.size());
  for (const snapshot::Ship& s : snap.Ships) {
    if (s.ID == myID) continue;
    if (s.Warped) warpAt[s.ID] = snapAt;
    f.ships.push_back({s.ID, s.Pos, s.Angle, s.Warped});
  }
  std::erase_if(warpAt, [&](const auto& kv) { return snap.ShipByID(kv.first) == nullptr; });
  for (const snapshot::Bullet& b : snap.Bullets) {
    if (b.OwnerID != myID) f.bullets.push_back({b.ID, b.Pos});
  }
  history.push_back(std::move(f));
  while (history.size() > kHistoryFrames) history.pop_front();
}

void Client::updateDelay() {
  if (haveArr) {
    const double gap = seconds(snapAt - prevArr);
    if (gap > 0) {
      arrInterval = arrInterval == 0 ? gap : 0.8 * arrInterval + 0.2 * gap;
      arrJitter = 0.8 * arrJitter + 0.2 * std::abs(gap - arrInterval);
    }
  }
  prevArr = snapAt;
  haveArr = true;

  Duration target = interpDelay;
  if (arrInterval > 0) {
    target = std::max(std::min(interpDelay, nanos(2 * arrJitter + 1.5 * arrInterval)),
                      nanos(arrInterval));
  }
  if (effDelay == Duration::zero()) {
    effDelay = target;
  } else {
    effDelay = nanos(0.4 * seconds(target) + 0.6 * seconds(effDelay));
  }
}

Duration Client::renderDelay() const {
  return effDelay > Duration::zero() ? effDelay : interpDelay;
}

bool Client::SnappingWarp(uint64_t id) const {
  auto it = warpAt.find(id);
  return it != warpAt.end() && now() - renderDelay() < it->second;
}

void Client::Interpolate() {
  if (interpDelay <= Duration::zero()) return;
  const Duration t_now = now();
  const Duration r = t_now - renderDelay();

  const histFrame* a = nullptr;
  const histFrame* b = nullptr;
  double t = 0;
  for (size_t i = history.size(); i >= 2; i--) {
    const histFrame& older = history[i - 2];
    const histFrame& newer = history[i - 1];
    if (older.at <= r && r <= newer.at) {
      a = &older;
      b = &newer;
      const Duration span = newer.at - older.at;
      if (span > Duration::zero()) t = seconds(r - older.at) / seconds(span);
      break;
    }
  }

  if (a) {
    for (snapshot::Ship& s : snap.Ships) {
      if (s.ID == myID) continue;
      if (auto w = warpAt.find(s.ID); w != warpAt.end() && w->second > r) continue;
      auto findIn = [&](const histFrame& f) -> const histShip* {
        for (const histShip& h : f.ships) {
          if (h.id == s.ID) return &h;
        }
        return nullptr;
      };
      const histShip* ha = findIn(*a);
      const histShip* hb = findIn(*b);
      if (!ha || !hb || hb->warped) continue;
      s.Pos = lerp(ha->pos, hb->pos, t);
      s.Angle = lerpAngle(ha->angle, hb->angle, t);
    }
  }

  if (snap.Bullets.size() != bulletBase.size()) return;
  const double e = std::min(seconds(t_now - snapAt), kMaxExtrapolate);
  for (size_t i = 0; i < snap.Bullets.size(); i++) {
    snapshot::Bullet& p = snap.Bullets[i];
    if (myID != 0 && p.OwnerID == myID) {
      const snapshot::Bullet& base = bulletBase[i];
      p.Pos = base.Pos.Add(base.Vel.Scale(e));
      if (!p.IsMine) p.Pos = p.Pos.Add(predShown);
      continue;
    }
    if (!a) continue;
    auto findIn = [&](const histFrame& f) -> const histBullet* {
      for (const histBullet& h : f.bullets) {
        if (h.id == p.ID) return &h;
      }
      return nullptr;
    };
    const histBullet* ba = findIn(*a);
    const histBullet* bb = findIn(*b);
    if (ba && bb) p.Pos = lerp(ba->pos, bb->pos, t);
  }
}

}  // namespace client
