// FNV-1a over every field of the simulation state, in record order.
#include <cstring>

#include "sim/world.h"

namespace sim {

namespace {
// Folds a world into one 64-bit number, so that two runs can be compared by a single value. Digest
// walks the world and hands each part to an add overload; these break records down into numbers,
// flags and strings, which all end in bytes and the running hash h. The order of the calls is part
// of the result, so moving or adding a field changes the digest of an unchanged world.
struct hasher {
  uint64_t h = 1469598103934665603ull;

  // Multiplying after each xor makes the position of a byte matter, not just its value. Numbers
  // arrive in the machine's own byte order.
  void bytes(const void* p, size_t n) {
    const auto* b = static_cast<const unsigned char*>(p);
    for (size_t i = 0; i < n; i++) {
      h ^= b[i];
      h *= 1099511628211ull;
    }
  }
  // Hashes the bit pattern, so 0.0 and -0.0 differ here although they compare equal.
  void add(double v) { bytes(&v, sizeof v); }
  void add(int64_t v) { bytes(&v, sizeof v); }
  void add(uint64_t v) { bytes(&v, sizeof v); }
  // Widens the flag to eight bytes, so true hashes like the integer 1.
  void add(bool v) { add(static_cast<int64_t>(v)); }
  // The length goes first so that neighbouring strings cannot run together: "ab", "c" and "a",
  // "bc" hash different bytes.
  void add(const std::string& s) {
    add(static_cast<uint64_t>(s.size()));
    bytes(s.data(), s.size());
  }
  // The comma operator runs the calls from left to right, which fixes the order. Going field by
  // field also keeps padding bytes out of the hash.
  void add(Vec2 v) { add(v.X), add(v.Y); }
  void add(const Rect& r) { add(r.X), add(r.Y), add(r.W), add(r.H); }
  template <class T>
  void list(const std::vector<T>& v) {
    // The count marks where the list ends, and even an empty list changes the hash.
    add(static_cast<uint64_t>(v.size()));
    for (const T& x : v) add(x);
  }

  void add(const Input& in) {
    add(in.Thrust), add(in.Reverse), add(in.Left), add(in.Right);
    add(in.Fire), add(in.Bomb), add(in.LayMine), add(in.Afterburner);
  }
  void add(const ShipStats& s) {
    add(s.MaxThrust), add(s.MaxSpeed), add(s.RotationSpeed), add(s.Radius), add(s.MaxEnergy);
    add(s.Recharge), add(s.BulletFireEnergy), add(s.BulletSpeed), add(s.BulletLife);
    add(s.FireCooldown), add(s.MultifireFireEnergy), add(s.MultifireCooldown), add(s.BombFireEnergy);
    add(s.ShrapnelMul), add(s.ShrapnelRate), add(s.ShrapnelLevel), add(s.BombSpeedFactor);
    add(s.BombCooldown), add(s.MaxMines), add(s.MineEnergy), add(s.MineDelay), add(s.BulletBounces);
    add(s.BombBounces), add(s.SingleFire), add(s.MuzzleForward), add(s.GunSep), add(s.MultifirePair);
    add(s.MultifireDrift), add(s.MultifireSpread), add(s.Multifire), add(s.BombShrapnel);
    add(s.AfterburnerEnergy), add(s.AfterburnerSpeed), add(s.AfterburnerThrust), add(s.MapZoom);
  }
  void add(const Persona& p) {
    add(p.Name), add(p.Aggression), add(p.Caution), add(p.Risk), add(p.Playful), add(p.Discipline);
    add(p.Skill);
  }
  void add(const Ship& s) {
    add(s.ID), add(s.Name), add(s.Pilot), add(s.Pos), add(s.Vel), add(s.Angle), add(s.Stats);
    add(s.Energy), add(s.Alive), add(s.Benched), add(s.Warped), add(s.RespawnTimer), add(s.Score);
    add(s.Bounty), add(s.Exp), add(s.GunLevel), add(s.BombLevel), add(s.BombProx);
    add(s.BulletDamageLevel), add(s.BulletDamageUpgrade), add(s.BombDamageLevel), add(s.ShrapPercent);
    add(s.BombExplodePixels), add(s.HullType), add(s.IsBot), add(s.Freq), add(s.Persona);
    add(s.Loadout.EnergyScanner), add(s.Control), add(s.Behavior), add(s.BehaviorTarget);
    add(s.aiAccum), add(s.aiSeeded), add(s.fireTimer), add(s.bombTimer), add(s.mineTimer);
    add(s.mineIntentTimer), add(s.fireParity), add(s.warpCooldown), add(s.aimBias), add(s.aimTimer);
    add(s.stuckTimer), add(s.stuckAnchor), add(s.breakTimer), add(s.breakGoal), add(s.patrol);
    add(s.patrolTimer), add(s.playPhase), add(s.playTimer), add(s.orbitDir), add(s.kiting);
    list(s.navPath), add(s.navGoal), add(s.navTimer), add(s.navIdx);
  }
  void add(const Bullet& b) {
    add(b.ID), add(b.Pos), add(b.Vel), add(b.Life), add(b.Damage), add(b.HitRadius), add(b.Level);
    add(b.IsBomb), add(b.IsMine), add(b.IsShrapnel), add(b.Shrapnel), add(b.Prox), add(b.Bounces);
    // The owner goes in as its ID, since a pointer's value can differ between two equal runs; no
    // owner counts as 0.
    add(b.ExplodeRadius), add(b.Owner ? b.Owner->ID : 0), add(b.DmgFrac);
  }
  void add(const Event& e) {
    // The cast fixes the width at eight bytes, whatever type underlies the enum.
    add(static_cast<int64_t>(e.Type)), add(e.Pos), add(e.Vel), add(e.IsBomb), add(e.Level);
    add(e.Radius), add(e.Killer), add(e.Victim), add(e.ExpGained), add(e.MoneyReward);
    add(e.LowHealth), add(e.BombDir);
  }
  void add(const Wormhole& w) { add(w.Pos), add(w.Radius), add(w.Dest); }
};
}  // namespace

uint64_t Digest(const World& w) {
  hasher h;
  h.add(w.Width), h.add(w.Height), h.add(w.Wall), h.add(w.Bounce);
  // Ships are held through pointers, so their count and contents are added by hand instead of
  // through list.
  h.add(static_cast<uint64_t>(w.Ships.size()));
  for (const auto& s : w.Ships) h.add(*s);
  h.list(w.Bullets);
  h.list(w.Obstacles), h.list(w.Asteroids), h.add(w.SafeZone), h.list(w.SafeZones);
  h.list(w.HillZones), h.list(w.SpawnPoints), h.list(w.Wormholes);
  // The generator's position: the next value a copy of it would draw.
  if (w.Rng) {
    // Drawing from a copy leaves the world's own generator where it was, and clearing the copy's
    // trace keeps this draw out of any recording.
    base::Rand r = *w.Rng;
    r.SetTrace(nullptr);
    h.add(r.Uint64());
  }
  // Undrained events count too, so runs being compared must drain them at the same steps.
  h.list(w.Events);
  h.add(w.Rewards.ExpMax), h.add(w.Rewards.ExpFloor), h.add(w.Rewards.MoneyBase);
  h.add(w.Rewards.MoneyMax), h.add(w.Objective), h.add(w.navBudget), h.add(w.nextID);
  return h.h;
}

}  // namespace sim
