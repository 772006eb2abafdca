// Renders a sound effect: a generator called once per frame, in frame order, turned into a mono
// buffer in the output format (the same sample in both channels).
#pragma once

#include <functional>

#include "base/rng.h"
#include "platform/audio_buffer.h"

namespace sound {

// One sample for the time t in seconds since the effect's start. Generators may keep state
// between calls (filtered noise) and draw noise: they rely on being called in frame order.
using sfxGen = std::function<double(double t)>;

// Frames of an effect lasting the given seconds: truncated, so 0.7 s is 30,869 frames.
int64_t sfxFrames(double seconds);

// Clamps every sample to [-1, 1] and stores trunc(s × 32,767); NaN gives 0.
platform::AudioBuffer synth(const sfxGen& gen, double seconds);

// Noise in [-1, 1): one draw.
inline double noise(base::Rand& r) {
  double u = r.Float64();
  return 2 * u - 1;
}

}  // namespace sound
