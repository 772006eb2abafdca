// The recipes of every sound effect: closed-form functions of the time since the effect's start,
// made of sines with exponential envelopes and glides, seeded noise and soft clipping. The table
// lists them in the order the bank makes them, with their lengths and noise seeds.
#pragma once

#include <cstdint>
#include <vector>

#include "sound/sfx_synth.h"

namespace sound {

sfxGen genEngineHum(int64_t seed);
sfxGen genAfterburnerSound(int64_t seed);
sfxGen genShootL1();
sfxGen genGunMaterialize();
sfxGen genShootL3(int64_t seed);
sfxGen genWall(int64_t seed);
sfxGen genBombLaunch(int64_t seed);
sfxGen genMineLay(int level, int64_t seed);
sfxGen genTs(int64_t seed);
sfxGen genWarpIn(int64_t seed);
sfxGen genMenuExit();
sfxGen genMenuClick();
sfxGen genPurchase();
sfxGen genSlowBump(int64_t seed);
sfxGen genReset(int64_t seed);
sfxGen genBoomMegaDebris(int64_t seed);
sfxGen genBoomDoubleDebris(int64_t seed);
sfxGen genBoomDebrisSub(int64_t seed);
sfxGen genBoomKitchenSink(int64_t seed);

// Which slot of the bank an effect fills.
enum class sfxSlot {
  engine, afterburner, shootLvl, wall, bombLaunch, mineLay, ts, warpIn, menuExit, menuClick,
  purchase, slowBump, reset, booms
};

struct sfxEffect {
  const char* name;  // the field, with its slot number where it has one ("shootLvl[1]")
  sfxSlot slot;
  int index;         // slot number for shootLvl, mineLay and booms, else 0
  double seconds;
  sfxGen (*make)();  // the recipe with its seed bound
};

// Every effect of the bank, in the order it makes them (21 buffers, 351,476 frames).
const std::vector<sfxEffect>& sfxEffects();

}  // namespace sound
