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

// Gives the list's memory back: `v = {}` would only empty it (it takes an initializer list).
template <class T>
void release(std::vector<T>& v) {
  std::vector<T>().swap(v);
}

// History frames keep their entries sorted by id (stably, so a repeated id finds its first
// entry). Snapshots list ships and projectiles in world order, which is id order, so the sort is
// usually a check.
template <class H>
void sortById(std::vector<H>& v) {
  auto less = [](const H& a, const H& b) { return a.id < b.id; };
  if (!std::is_sorted(v.begin(), v.end(), less)) std::stable_sort(v.begin(), v.end(), less);
}

// Finds entries of one sorted history list. Ids asked in rising order (the usual case) step
// through the list once; a jump ahead or back costs a binary search, never a scan.
template <class H>
struct byID {
  const std::vector<H>& list;
  size_t at = 0;  // first entry not below the last id asked
  const H* find(uint64_t id) {
    auto below = [](const H& h, uint64_t v) { return h.id < v; };
    if (at > 0 && list[at - 1].id >= id) {
      at = static_cast<size_t>(std::lower_bound(list.begin(), list.end(), id, below) - list.begin());
    } else {
      for (int step = 0; at < list.size() && list[at].id < id && step < 4; step++) at++;
      if (at < list.size() && list[at].id < id) {
        at = static_cast<size_t>(
            std::lower_bound(list.begin() + static_cast<std::ptrdiff_t>(at), list.end(), id, below) -
            list.begin());
      }
    }
    return at < list.size() && list[at].id == id ? &list[at] : nullptr;
  }
};

}  // namespace

double angleDiff(double a, double b) { return wrap(a - b); }

double lerpAngle(double a, double b, double t) { return a + wrap(b - a) * t; }

void Client::pushHistory() {
  snapAt = now();
  updateDelay();
  bulletBase.resize(snap.Bullets.size());
  for (size_t i = 0; i < snap.Bullets.size(); i++) bulletBase[i] = snap.Bullets[i].Pos;

  histFrame f;
  f.serial = ++framesPushed;
  f.at = snapAt;
  f.ships.reserve(snap.Ships.size());
  for (const snapshot::Ship& s : snap.Ships) {
    if (s.ID == myID) continue;
    if (s.Warped) warpAt[s.ID] = snapAt;
    f.ships.push_back({s.ID, s.Pos, s.Angle, s.Warped});
  }
  std::erase_if(warpAt, [&](const auto& kv) { return snap.ShipByID(kv.first) == nullptr; });
  f.bullets.reserve(snap.Bullets.size());
  for (const snapshot::Bullet& b : snap.Bullets) {
    if (b.OwnerID != myID) f.bullets.push_back({b.ID, b.Pos});
  }
  sortById(f.ships);
  sortById(f.bullets);
  history.push_back(std::move(f));
  while (history.size() > kHistoryFrames) history.pop_front();
  // The projectiles of frames the render time has passed for good go now, not when a pair is
  // next found: a flood of 262,144 would otherwise keep 40 frames of them (250 MB). A frame is
  // kept while the one two after it is not yet older than the render time (one more than
  // needed, for a delay that grows).
  const Duration r = snapAt - renderDelay();
  for (size_t j = 0; j + 3 < history.size() && history[j + 3].at < r; j++) release(history[j].bullets);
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
      // The render time only moves on, so the projectiles of frames before this pair (and the
      // one before it, for a delay that grows) are done with: a flood keeps a few frames' worth.
      for (size_t j = i >= 3 ? i - 3 : 0; j-- > 0 && history[j].bullets.capacity() > 0;) release(history[j].bullets);
      break;
    }
  }

  if (a) {
    byID<histShip> inA{a->ships}, inB{b->ships};
    for (snapshot::Ship& s : snap.Ships) {
      if (s.ID == myID) continue;
      if (auto w = warpAt.find(s.ID); w != warpAt.end() && w->second > r) continue;
      const histShip* ha = inA.find(s.ID);
      const histShip* hb = inB.find(s.ID);
      if (!ha || !hb || hb->warped) continue;
      s.Pos = lerp(ha->pos, hb->pos, t);
      s.Angle = lerpAngle(ha->angle, hb->angle, t);
    }
  }

  if (snap.Bullets.size() != bulletBase.size()) return;
  const double e = std::min(seconds(t_now - snapAt), kMaxExtrapolate);
  if (a && (pairSnap != snapsApplied || pairFrame != a->serial)) findPair(*a, *b);
  if (onlySnap != 0 && onlySnap == snapsApplied) {
    for (uint32_t i : only) {
      if (i < snap.Bullets.size()) placeBullet(i, a, b, t, e);
    }
    return;
  }
  for (size_t i = 0; i < snap.Bullets.size(); i++) placeBullet(i, a, b, t, e);
}

void Client::placeBullet(size_t i, const histFrame* a, const histFrame* b, double t, double e) {
  snapshot::Bullet& p = snap.Bullets[i];
  if (myID != 0 && p.OwnerID == myID) {
    p.Pos = bulletBase[i].Add(p.Vel.Scale(e));
    if (!p.IsMine) p.Pos = p.Pos.Add(predShown);
    return;
  }
  if (!a || inFrameA[i] == kNone) return;
  p.Pos = lerp(a->bullets[inFrameA[i]].pos, b->bullets[inFrameB[i]].pos, t);
}

void Client::findPair(const histFrame& a, const histFrame& b) {
  pairSnap = snapsApplied;
  pairFrame = a.serial;
  inFrameA.assign(snap.Bullets.size(), kNone);
  inFrameB.assign(snap.Bullets.size(), kNone);
  byID<histBullet> inA{a.bullets}, inB{b.bullets};
  for (size_t i = 0; i < snap.Bullets.size(); i++) {
    const snapshot::Bullet& p = snap.Bullets[i];
    if (myID != 0 && p.OwnerID == myID) continue;
    const histBullet* ba = inA.find(p.ID);
    const histBullet* bb = inB.find(p.ID);
    if (!ba || !bb) continue;
    inFrameA[i] = static_cast<uint32_t>(ba - a.bullets.data());
    inFrameB[i] = static_cast<uint32_t>(bb - b.bullets.data());
  }
}

}  // namespace client
