// Blasts, shrapnel, the damage rule, kills and their reward.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "base/numconv.h"
#include "sim/weapons.h"
#include "sim/world.h"

namespace sim {

namespace {
// Settles what an exploding bomb does: energy doubles as health, and a ship whose energy reaches
// zero dies. applyBombSplash takes incomingDamage off each exposed ship in the radius and passes
// the dead to kill, which resets the victim, credits the killer through killReward and emits the
// events. makeShrapnel separately appends a bomb's fragments to the caller's list.
constexpr double kRespawnDelay = 2;
constexpr double kLowHealth = 0.3;

// Zero energy does not count as low, so a fatal hit reports false.
bool lowHealth(const Ship& s) {
  return s.Energy > 0 && s.Stats.MaxEnergy > 0 && s.Energy < kLowHealth * s.Stats.MaxEnergy;
}
}  // namespace

// The bomb must not be an element of out, because push_back may move the elements while the bomb
// is still being read.
void World::makeShrapnel(const Bullet& bomb, std::vector<Bullet>& out) {
  const int64_t level = clampLevel(bomb.Level);
  int64_t count = defaultShrapnel(level);
  int64_t fragLevel = level;
  if (bomb.Owner) {
    count = ShrapnelFragments(level, bomb.Owner->Stats);
    if (bomb.Owner->Stats.ShrapnelLevel > 0) fragLevel = std::min<int64_t>(bomb.Owner->Stats.ShrapnelLevel, 3);
  }
  if (count < 1) return;
  const double base = 2 * std::numbers::pi * randFloat();
  for (int64_t i = 0; i < count; i++) {
    // A plain mathematical angle (x = cos, y = sin), not a heading.
    double theta = 2 * std::numbers::pi * static_cast<double>(i) / static_cast<double>(count) + base;
    double speed = 300;
    // Each fragment draws its angle jitter, up to 0.25 rad either way, before its speed; swapping
    // the two changes a seeded match. Without a generator the fragments are evenly spaced at speed
    // 300.
    if (Rng) {
      const double jitter = Rng->Float64();
      theta += (jitter - 0.5) * 0.5;
      const double u = Rng->Float64();
      speed = 300 + 380 * u;
    }
    const Vec2 dir{std::cos(theta), std::sin(theta)};
    Bullet f;
    f.ID = NewID();
    f.Pos = bomb.Pos.Add(dir.Scale(4));
    f.Vel = dir.Scale(speed);
    f.Life = 1.5;
    f.Level = fragLevel;
    f.IsShrapnel = true;
    f.Bounces = 4;
    f.Owner = bomb.Owner;
    out.push_back(f);
  }
}

void World::applyBombSplash(const Bullet& bomb) {
  const int64_t level = clampLevel(bomb.Level);
  const double R = bomb.ExplodeRadius;
  emit({.Type = EventBombBlast, .Pos = bomb.Pos, .Vel = bomb.Vel, .IsBomb = true, .Level = level, .Radius = R});
  // Blasts spare nobody outside a safe zone: owner and allies included.
  for (size_t i = 0; i < Ships.size(); i++) {
    Ship& s = *Ships[i];
    if (!s.Alive || s.Benched || inSafeZone(s.Pos)) continue;
    const double d2 = s.Pos.Sub(bomb.Pos).LenSq();
    // The edge is exclusive: a ship exactly R away is spared, and a zero radius hits nobody.
    if (!(d2 < R * R)) continue;
    s.Energy -= incomingDamage(s, bomb, std::sqrt(d2));
    emit({.Type = EventHit, .Pos = s.Pos, .IsBomb = true, .Level = level, .LowHealth = lowHealth(s)});
    if (s.Energy <= 0) {
      s.Energy = 0;
      kill(s, bomb.Owner, &bomb);
    }
  }
}

// Bomb damage falls off linearly: a victim's 400 with radius 100 at distance 25 gives 75 * 400 /
// 100 = 300. A level 3 bullet against 60 plus 20 per upgrade does 100, and as shrapnel at 300 it
// does 30, since that field counts thousandths.
double World::incomingDamage(const Ship& s, const Bullet& b, double distance) {
  const double level = static_cast<double>(clampLevel(b.Level));
  if (b.IsBomb) {
    const double R = b.ExplodeRadius;
    if (distance >= R) return 0;
    return (R - distance) * static_cast<double>(s.BombDamageLevel) / R;
  }
  // The victim's own damage fields decide; the projectile brings only its level.
  const double bullet =
      static_cast<double>(s.BulletDamageLevel) + (level - 1) * static_cast<double>(s.BulletDamageUpgrade);
  if (b.IsShrapnel) return bullet * static_cast<double>(s.ShrapPercent) / 1000;
  return bullet;
}

// Experience caps the ratio at 1, but money does not: a ratio of 3 with a base of 25 gives 75,
// rounded to 80 before the MoneyMax cap. The killer's divisor is at least 1, which rules out
// division by zero.
Rewards::Pay Rewards::killReward(int64_t killerExp, int64_t victimExp) const {
  if (ExpMax <= 0 && MoneyBase <= 0) return {};
  const double ratio = std::max(static_cast<double>(victimExp), ExpFloor) /
                       std::max(static_cast<double>(killerExp), std::max(ExpFloor, 1.0));
  Pay p;
  p.Exp = base::SaturateRound<int64_t>(ExpMax * std::clamp(ratio, 0.0, 1.0));
  const double money = 10 * std::round(MoneyBase * ratio / 10);
  p.Money = base::SaturateRound<int64_t>(std::clamp(money, 0.0, std::max(MoneyMax, 0.0)));
  return p;
}

// Does not check that the victim is alive; a second call for the same death would score and pay
// again.
void World::kill(Ship& victim, Ship* killer, const Bullet* projectile) {
  const Vec2 vel = victim.Vel;
  victim.Alive = false;
  victim.RespawnTimer = kRespawnDelay;
  victim.Vel = {};
  victim.Energy = 0;
  victim.Bounty = 0;
  Event ex{.Type = EventExplode, .Pos = victim.Pos, .Vel = vel};
  if (projectile && projectile->IsBomb) {
    ex.IsBomb = true;
    const double speed = projectile->Vel.Len();
    if (speed > 1) ex.BombDir = projectile->Vel.Scale(1 / speed);
  }
  emit(std::move(ex));
  Event k{.Type = EventKill, .Victim = victim.Pilot};
  // A self-kill or an ownerless projectile still emits the kill event, with no killer and no
  // reward.
  if (killer && killer != &victim) {
    killer->Score++;
    killer->Bounty++;
    const Rewards::Pay pay = Rewards.killReward(killer->Exp, victim.Exp);
    // Bots keep their experience unchanged, though the event still reports the pay.
    if (!killer->IsBot) killer->Exp += pay.Exp;
    k.Killer = killer->Pilot;
    k.ExpGained = pay.Exp;
    k.MoneyReward = pay.Money;
  }
  emit(std::move(k));
}

}  // namespace sim
