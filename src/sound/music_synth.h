// The music synthesizer: a small step sequencer whose voices repeat note lists, rendered once into
// one stereo buffer that loops without a seam (notes and echoes that run past the end wrap to
// the start).
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <string>
#include <vector>

#include "base/rng.h"
#include "platform/audio_buffer.h"

namespace sound {

inline constexpr int kRest = -127;

struct chanDef {
  int wave = 0;            // 0 sine, 1 pulse, 2 saw, 3 triangle; others play a sine
  double duty = 0;         // pulse width, fraction of the cycle
  double vol = 0;          // 0 or less silences the voice
  double pan = 0;          // -1 left to +1 right
  int octave = 0;
  std::vector<int> steps;  // semitones above the root per step, kRest a rest; repeats
  double gate = 0;         // held length in steps
  double attack = 0, decay = 0, sustain = 0, release = 0;  // seconds, level, seconds
  double vibrato = 0;      // depth as a fraction of the frequency, at 6 Hz
  double detune = 0;       // second oscillator in cents; 0 none
};

struct drumDef {
  std::vector<int> pattern;  // per step: 0 nothing, 1 kick, 2 snare, 3 hi-hat; repeats
  double vol = 0;
};

struct trackDef {
  std::string name;  // only its length in bytes matters (the drum seed)
  double bpm = 0;
  int rootSemi = 0;  // semitones from 440 Hz
  int stepsPerBeat = 0;
  int beats = 0;
  std::vector<chanDef> channels;
  drumDef drums;
  double echo = 0;
  double echoBeats = 0;
  double master = 0;
};

// Samples (frames) of the rendered track; 0 or less renders nothing.
int64_t trackFrames(const trackDef& tr);
platform::AudioBuffer renderTrack(const trackDef& tr);

// Inline: the renderer calls both for every sample of every sounding note.
inline double waveform(int kind, double phase, double duty) {
  // For the renderer's phases (non-negative, far below 2^52) truncation is floor, and cheaper.
  double whole = phase >= 0 && phase < 0x1p52 ? static_cast<double>(static_cast<int64_t>(phase)) : std::floor(phase);
  double p = phase - whole;
  switch (kind) {
    case 1: return duty > p ? 1 : -1;
    case 2: return 2 * p - 1;
    case 3: return p < 0.5 ? 4 * p - 1 : 3 - 4 * p;
    default: return std::sin(2 * std::numbers::pi * p);
  }
}

// Attack and decay always run to their end; a gate that closed earlier then drops the note to its
// release line at once.
inline double adsr(double tau, double gateTime, double attack, double decay, double sustain, double release) {
  double a = std::max(attack, 0.0001), d = std::max(decay, 0.0001), r = std::max(release, 0.0001);
  if (tau < 0) return 0;
  if (tau < a) return tau / a;
  if (tau < a + d) return 1 - (tau - a) * (1 - sustain) / d;
  if (tau < gateTime) return sustain;
  double since = tau - gateTime;
  if (since < r) return sustain * (1 - since / r);
  return 0;
}

// Three taps of the dry signal at D, 2D and 3D samples, wrapping from the loop's end; no feedback.
void applyEcho(std::vector<double>& x, int64_t delay, double gain);
std::vector<double> drumHit(int kind, base::Rand& r);

}  // namespace sound
