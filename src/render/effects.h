// Cosmetic records of the play screen: sparks, debris, rings and flashes. They live only on the
// screen, are made and aged by the update and read by the drawing.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/color.h"
#include "sim/geom.h"

namespace render {

// Particles the emitters keep the list to; the own ship's are never dropped to reach it.
inline constexpr size_t kParticleCap = 2000;
// Events come from the network in any number, so a burst adds nothing once the lists are this
// long: together with the cap this bounds the particles a frame draws and the debris it steps.
inline constexpr size_t kBurstParticleCeiling = 8192;
inline constexpr size_t kBurstDebrisCeiling = 4096;
// The same for the lists one event adds one entry to: blast rings, warp-in flashes and the blast
// marks the minimap blinks. A ring lives 0.55 s, a flash 0.28 s, a mark 1.6 s; a real match
// stays far below these, a server sending events without end cannot pass them.
inline constexpr size_t kWaveCeiling = 256;
inline constexpr size_t kSpawnFXCeiling = 256;
inline constexpr size_t kBombMarkCeiling = 512;
// Quads in one particle draw: 16-bit indices reach four vertices per quad up to here.
inline constexpr size_t kBatchQuads = 16384;

// The heading's unit vector (sin a, -cos a).
inline sim::Vec2 dirOf(double a) { return {std::sin(a), -std::cos(a)}; }
// Colour ramps of the particles by life fraction o (1 at birth, 0 gone).
platform::Color exhaustColor(double o);
platform::Color reverseExhaustColor(double o);
platform::Color bombTrailColor(int64_t level, double o);

// One spark; o = life / maxLife runs from 1 at birth to 0.
struct particle {
  sim::Vec2 pos, vel;
  double life = 0, maxLife = 0;
  bool reverse = false;  // reverse-thrust jet
  bool flash = false;    // bomb-blast flash
  bool red = false;      // bomb hit on a ship in low health
  bool coolHit = false;  // bomb hit on a ship not in low health
  int64_t bombLvl = 0;   // level of the bomb whose trail this is
  bool big = false;      // bomb-blast ember
  bool own = false;      // the flown or followed ship's: never dropped by the cap
};

// One piece of debris.
struct shard {
  sim::Vec2 pos, vel;
  double angle = 0, spin = 0;
  double life = 0, maxLife = 0;
  double size = 0;
  platform::Color col;
  std::vector<sim::Vec2> shape;  // chunk outline in units of size; empty for a stick
  bool trail = false;
  int64_t gen = 0;
};

// The expanding ring of a bomb blast.
struct shockwave {
  sim::Vec2 pos;
  double life = 0, maxLife = 0, maxR = 0;
  platform::Color col;
};

// The flash of a ship warping in.
struct spawnFX {
  sim::Vec2 pos;
  double life = 0, maxLife = 0, maxR = 0;
};

// Where a bomb went off, blinked by the minimap.
struct bombMark {
  sim::Vec2 pos;
  double age = 0;
};

// A background star: the map's field uses world pixels, the launcher's fractions of the view.
struct star {
  sim::Vec2 pos;
  double depth = 0;
};

}  // namespace render
