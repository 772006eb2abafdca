// The bursts the events throw: a ship blowing up (debris and fire), hull chips, bullet-hit
// sparks, bomb flashes and embers, and the outline of a debris chunk. Every random number is its
// own draw from the cosmetic generator, in the order the pieces list them.
#include <cmath>
#include <numbers>

#include "render/colors.h"
#include "render/game.h"

namespace render {

namespace {

constexpr double kTwoPi = 2 * std::numbers::pi;

sim::Vec2 unit(double theta) { return {std::cos(theta), std::sin(theta)}; }

// Rotates v by a radians and keeps its length: (1, 0) turned by a quarter circle becomes (0, 1).
sim::Vec2 turned(sim::Vec2 v, double a) {
  const double c = std::cos(a), s = std::sin(a);
  return {v.X * c - v.Y * s, v.X * s + v.Y * c};
}

// Life and maxLife start equal, so the life fraction that picks the colour begins at 1. Callers
// set the kind flags on the returned copy before they push it.
particle spark(sim::Vec2 pos, sim::Vec2 vel, double life) {
  particle p;
  p.pos = pos;
  p.vel = vel;
  p.life = p.maxLife = life;
  return p;
}

}  // namespace

// Walks once around the circle and places each corner at its own distance from the centre, 0.45 to
// 1, in units of the shard's size.
std::vector<sim::Vec2> Game::chunkShape() {
  const int64_t n = 5 + rng.Intn(4);
  std::vector<sim::Vec2> pts;
  pts.reserve(static_cast<size_t>(n));
  for (int64_t i = 0; i < n; i++) {
    const double u1 = rng.Float64();
    // The jitter is at most 0.3 rad either way, while even 8 corners lie about 0.785 rad apart, so
    // phi still grows from corner to corner.
    const double phi = kTwoPi * static_cast<double>(i) / static_cast<double>(n) + (u1 - 0.5) * 0.6;
    const double u2 = rng.Float64();
    const double r = 0.45 + 0.55 * u2;
    const double u3 = rng.Float64();
    const double q = 0.6 + 0.6 * u3;
    pts.push_back({std::cos(phi) * r, std::sin(phi) * r * q});
  }
  return pts;
}

// Throws the debris groups, then the trailing chunks, then the fire. Debris and fire have separate
// ceilings, so a full debris list still leaves the fire burning.
void Game::spawnExplosion(Color col, bool isBomb, sim::Vec2 pos, sim::Vec2 vel, sim::Vec2 bombDir) {
  // Every m-th piece of a group wears the ship's colour, the rest hull greys.
  auto tint = [&](int i, int m) {
    // With 9 pieces and m = 3, pieces 0, 3 and 6 take col. They return before the grey's draw, so
    // the modulus also changes how many random numbers a burst uses.
    if (i % m == 0) return col;
    const auto c = static_cast<uint8_t>(rng.Intn(20));
    return Color{static_cast<uint8_t>(70 + c), static_cast<uint8_t>(76 + c), static_cast<uint8_t>(92 + c), 255};
  };
  // Speed, life and size are a base plus a K share scaled by one draw. Spin has no base and is
  // centred on zero: spinK 16 gives -8 to 8.
  struct group {
    int count, modulus;
    double speed0, speedK, life0, lifeK, size0, sizeK, spinK;
    bool chunk;
  };
  // Sticks, chunks and large chunks.
  const group groups[] = {
      {9, 3, 120, 240, 0.5, 0.5, 3.5, 2.5, 16, false},
      {8, 3, 55, 140, 0.8, 0.6, 6, 4, 6, true},
      {5, 4, 25, 75, 1, 1, 12, 8, 3, true},
  };
  // A full list takes nothing: the pieces it would drop are not made (nor their random draws).
  const bool debrisRoom = debris.size() < kBurstDebrisCeiling;
  for (const group& g : groups) {
    // The room was measured once, before the first piece, so a burst that starts goes in whole and
    // the list can end slightly above the ceiling.
    if (!debrisRoom) break;
    for (int i = 0; i < g.count; i++) {
      shard s;
      s.pos = pos;
      const double theta = kTwoPi * rng.Float64();
      const double speed = g.speed0 + g.speedK * rng.Float64();
      // Adding the ship's velocity lets the whole cloud drift on with the wreck.
      s.vel = unit(theta).Scale(speed).Add(vel);
      const double ul = rng.Float64();
      // For the sticks this gives 0.7 to 1.4.
      s.life = s.maxLife = 1.4 * (g.life0 + g.lifeK * ul);
      const double us = rng.Float64();
      s.size = g.size0 + g.sizeK * us;
      s.angle = theta;
      const double uw = rng.Float64();
      s.spin = (uw - 0.5) * g.spinK;
      s.col = tint(i, g.modulus);
      if (g.chunk) s.shape = chunkShape();
      debris.push_back(std::move(s));
    }
  }
  // The trailing chunks: a bomb kill throws more, along the bomb's flight.
  int64_t n = 0;
  // A bomb kill gives 2 or 3 chunks, any other 0 to 2; without room n stays 0 and nothing is
  // drawn.
  if (debrisRoom) n = isBomb ? 2 + rng.Intn(2) : rng.Intn(3);
  // A zero bombDir means no flight direction is known, and the chunks then scatter all round.
  const bool along = bombDir.X != 0 || bombDir.Y != 0;
  for (int64_t i = 0; i < n; i++) {
    shard s;
    s.pos = pos;
    const double theta = kTwoPi * rng.Float64();
    const double speed = 180 + 440 * rng.Float64();
    if (along) {
      const double ut = rng.Float64();
      // The chunk leaves within 0.3 rad of the bomb's path and keeps only a quarter of the ship's
      // velocity. The speed of 180 to 620 holds for a bombDir of unit length, as it is not
      // normalised here.
      s.vel = turned(bombDir, (ut - 0.5) * 0.6).Scale(speed).Add(vel.Scale(0.25));
    } else {
      s.vel = unit(theta).Scale(speed).Add(vel);
    }
    const double ul = rng.Float64();
    s.life = s.maxLife = 1.4 * (0.9 + 0.6 * ul);
    const double us = rng.Float64();
    s.size = 4.5 + 2.5 * us;
    s.angle = theta;
    const double uw = rng.Float64();
    s.spin = (uw - 0.5) * 12;
    s.col = tint(static_cast<int>(i), 2);
    s.shape = chunkShape();
    s.trail = true;
    debris.push_back(std::move(s));
  }
  // Fire.
  if (parts.size() >= kBurstParticleCeiling) return;
  for (int i = 0; i < 34; i++) {
    const double theta = kTwoPi * rng.Float64();
    const double speed = 60 + 280 * rng.Float64();
    const double ul = rng.Float64();
    parts.push_back(spark(pos, vel.Scale(0.85).Add(unit(theta).Scale(speed)), 1.3 * (0.3 + 0.5 * ul)));
  }
}

// Makes one grey chip and one puff of spark that follows it at half its speed. Both are built in
// full before the ceilings are checked, so the random draws are the same whether or not the lists
// have room.
void Game::shedHullChip(sim::Vec2 pos, sim::Vec2 vel) {
  shard s;
  s.pos = pos;
  const double theta = kTwoPi * rng.Float64();
  const double speed = 40 + 90 * rng.Float64();
  s.vel = vel.Scale(0.12).Add(unit(theta).Scale(speed));
  const double ul = rng.Float64();
  s.life = s.maxLife = 0.45 + 0.4 * ul;
  const auto c = static_cast<uint8_t>(rng.Intn(20));
  s.col = Color{static_cast<uint8_t>(70 + c), static_cast<uint8_t>(76 + c), static_cast<uint8_t>(92 + c), 255};
  s.angle = theta;
  const double uw = rng.Float64();
  s.spin = 14 * (uw - 0.5);
  const double us = rng.Float64();
  s.size = 1.8 + 1.4 * us;
  // Read here because the chip is moved into the list on the next line.
  const sim::Vec2 puffVel = s.vel.Scale(0.5);
  if (debris.size() < kBurstDebrisCeiling) debris.push_back(std::move(s));
  const double up = rng.Float64();
  particle puff = spark(pos, puffVel, 0.4 + 0.3 * up);
  // Replaces the maxLife that spark set, so a puff with life 0.4 starts at a fraction of about
  // 0.57 and enters the colour ramp part of the way down.
  puff.maxLife = 0.7;
  if (parts.size() < kBurstParticleCeiling) parts.push_back(puff);
}

void Game::spawnSplatter(sim::Vec2 pos, sim::Vec2 vel) {
  if (parts.size() >= kBurstParticleCeiling) return;
  const bool moving = vel.Len() > 1;
  for (int i = 0; i < 7; i++) {
    const double theta = kTwoPi * rng.Float64();
    const double speed = 40 + 140 * rng.Float64();
    sim::Vec2 v = unit(theta).Scale(speed);
    // Leans the sparks back against vel: a velocity of 400 takes 48 off along its direction.
    if (moving) v = v.Sub(vel.Scale(0.12));
    const double ul = rng.Float64();
    parts.push_back(spark(pos, v, 0.12 + 0.22 * ul));
  }
}

void Game::spawnBombFlash(int64_t level, sim::Vec2 pos) {
  if (parts.size() >= kBurstParticleCeiling) return;
  // The level comes from the network: only the game's levels size the burst.
  const int L = clampLvl(level);
  // Level 1 makes 24 flash sparks and 42 embers, level 3 makes 36 and 66. The flash is gone within
  // 0.18, while the embers last 0.4 to 1.
  for (int i = 0; i < 6 * L + 18; i++) {
    const double theta = kTwoPi * rng.Float64();
    const double speed = 90 + 300 * rng.Float64();
    const double ul = rng.Float64();
    particle p = spark(pos, unit(theta).Scale(speed), 0.05 + 0.13 * ul);
    p.flash = true;
    parts.push_back(p);
  }
  for (int i = 0; i < 12 * L + 30; i++) {
    const double theta = kTwoPi * rng.Float64();
    const double speed = 30 + 300 * rng.Float64();
    // Each draw gets its own variable because C++ leaves the evaluation order of function
    // arguments open, and the sequence of random numbers must not depend on it.
    const double ox = rng.Float64();
    const double oy = rng.Float64();
    const double ul = rng.Float64();
    // Embers start up to 9 off the centre on each axis, so they fill a small square instead of
    // leaving from one point.
    particle p = spark(pos.Add({(ox - 0.5) * 18, (oy - 0.5) * 18}), unit(theta).Scale(speed), 0.4 + 0.6 * ul);
    p.big = true;
    parts.push_back(p);
  }
}

void Game::spawnBombHitFlash(bool lowHealth, sim::Vec2 pos) {
  if (parts.size() >= kBurstParticleCeiling) return;
  for (int i = 0; i < 12; i++) {
    const double theta = kTwoPi * rng.Float64();
    const double speed = 60 + 200 * rng.Float64();
    const double ul = rng.Float64();
    particle p = spark(pos, unit(theta).Scale(speed), 0.08 + 0.18 * ul);
    // Exactly one of the two flags is set, so each spark is marked for one of the two hit looks.
    p.red = lowHealth;
    p.coolHit = !lowHealth;
    parts.push_back(p);
  }
}

}  // namespace render
