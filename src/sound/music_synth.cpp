/*
 * Renders a track definition into one looping 16-bit stereo buffer. renderTrack sizes two
 * double-precision mixes with trackFrames, adds each voice and then the drums, runs the echo over
 * the sum and only then limits and converts to samples. Voices, drums and echo all write modulo
 * the loop length, which puts tails from the end under the start. The result depends on the
 * definition alone, since the drum noise is seeded from it.
 */
#include "sound/music_synth.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "base/numconv.h"
#include "sound/sfx_synth.h"

namespace sound {

namespace {

constexpr double kRate = platform::kAudioSampleRate;
constexpr double kTwoPi = 2 * std::numbers::pi;

// Seconds per step: 120 bpm with 2 steps per beat gives 0.25. Callers must have ruled out a zero
// bpm or stepsPerBeat, as trackFrames does.
double stepLength(const trackDef& tr) { return 60 / tr.bpm / tr.stepsPerBeat; }

int64_t wrap(int64_t i, int64_t n) { return ((i % n) + n) % n; }

void renderChannel(const trackDef& tr, const chanDef& ch, std::vector<double>& L, std::vector<double>& R) {
  const double stepLen = stepLength(tr);
  const int64_t steps = static_cast<int64_t>(tr.beats) * tr.stepsPerBeat;
  const int64_t n = static_cast<int64_t>(L.size());
  const double g = ch.gate * stepLen;
  // A note's full length in frames, its held time plus its release; it may exceed one step, so
  // notes can overlap.
  const int64_t m = base::SaturateCast<int64_t>((ch.release + g) * kRate);
  // Linear pan: -1 gives left 1 and right 0, the centre 0.5 each.
  const double left = (1 - ch.pan) / 2, right = (1 + ch.pan) / 2;
  // 1200 cents make an octave, so a detune of 8 gives a ratio of about 1.0046.
  const double detuneRatio = std::pow(2.0, ch.detune / 1200);
  // With no sustain a note is silent from the end of its decay on: stop there.
  const double a = std::max(ch.attack, 0.0001), d = std::max(ch.decay, 0.0001);
  const int64_t audible = ch.sustain > 0 ? m : std::min<int64_t>(m, base::SaturateCast<int64_t>((a + d) * kRate) + 2);
  for (int64_t i = 0; i < steps; i++) {
    int note = ch.steps[static_cast<size_t>(i % static_cast<int64_t>(ch.steps.size()))];
    if (note == kRest) continue;
    // Semitones from 440 Hz: root 0, note 12 and octave -2 give -12, which is 220 Hz.
    int k = tr.rootSemi + note + 12 * ch.octave;
    double f = 440 * std::pow(2.0, k / 12.0);
    // Computed from the step number instead of adding up rounded lengths, so rounding errors do
    // not build up over the loop.
    int64_t start = base::SaturateCast<int64_t>(static_cast<double>(i) * stepLen * kRate);
    double p = 0, q = 0;
    int64_t x = start % n;  // the mix index, wrapping past the end to the loop's start
    for (int64_t j = 0; j < audible; j++, x = x + 1 == n ? 0 : x + 1) {
      double tau = static_cast<double>(j) / kRate;
      double env = adsr(tau, g, ch.attack, ch.decay, ch.sustain, ch.release);
      if (env <= 0) continue;  // neither phase advances
      double fj = f;
      if (ch.vibrato > 0) fj = f * (1 + ch.vibrato * std::sin(kTwoPi * 6 * tau));
      // The phase is summed sample by sample, so vibrato bends the pitch without jumps in the
      // wave.
      p += fj / kRate;
      double w = waveform(ch.wave, p, ch.duty);
      if (ch.detune != 0) {
        q += detuneRatio * fj / kRate;
        w = 0.6 * w + 0.6 * waveform(ch.wave, q, ch.duty);
      }
      double amp = env * ch.vol * w;
      L[static_cast<size_t>(x)] += amp * left;
      R[static_cast<size_t>(x)] += amp * right;
    }
  }
}

void renderDrums(const trackDef& tr, std::vector<double>& L, std::vector<double>& R) {
  const double stepLen = stepLength(tr);
  const int64_t steps = static_cast<int64_t>(tr.beats) * tr.stepsPerBeat;
  const int64_t n = static_cast<int64_t>(L.size());
  // One generator serves the whole track, so repeated snares differ from each other, yet every
  // render of the track is identical. A five-byte name seeds it with 36.
  base::Rand r(static_cast<int64_t>(tr.name.size()) * 7 + 1);
  const auto& pat = tr.drums.pattern;
  for (int64_t i = 0; i < steps; i++) {
    int kind = pat[static_cast<size_t>(i % static_cast<int64_t>(pat.size()))];
    if (kind == 0) continue;
    std::vector<double> hit = drumHit(kind, r);
    int64_t start = base::SaturateCast<int64_t>(static_cast<double>(i) * stepLen * kRate);
    for (size_t j = 0; j < hit.size(); j++) {
      auto x = static_cast<size_t>((start + static_cast<int64_t>(j)) % n);
      L[x] += hit[j] * tr.drums.vol;
      R[x] += hit[j] * tr.drums.vol;
    }
  }
}

}  // namespace

int64_t trackFrames(const trackDef& tr) {
  // The negated comparison also turns away a NaN bpm.
  if (!(tr.bpm > 0) || tr.stepsPerBeat <= 0 || tr.beats <= 0) return 0;
  double steps = static_cast<double>(tr.beats) * tr.stepsPerBeat;
  // 16 beats at 70 bpm come to 604800 frames at 44100 Hz.
  return base::SaturateCast<int64_t>(steps * stepLength(tr) * kRate);
}

platform::AudioBuffer renderTrack(const trackDef& tr) {
  const int64_t n = trackFrames(tr);
  if (n <= 0) return std::make_shared<platform::AudioBytes>();
  std::vector<double> L(static_cast<size_t>(n)), R(static_cast<size_t>(n));
  for (const chanDef& ch : tr.channels) {
    // An empty step list must be skipped: renderChannel takes the step number modulo its size.
    if (ch.steps.empty() || !(ch.vol > 0)) continue;
    renderChannel(tr, ch, L, R);
  }
  if (!tr.drums.pattern.empty() && tr.drums.vol > 0) renderDrums(tr, L, R);
  // Runs after all voices and drums are mixed, so tails already wrapped to the start are echoed
  // too.
  if (tr.echo > 0 && tr.echoBeats > 0) {
    int64_t delay = base::SaturateCast<int64_t>(tr.echoBeats * 60 / tr.bpm * kRate);
    applyEcho(L, delay, tr.echo);
    applyEcho(R, delay, tr.echo);
  }
  auto buf = std::make_shared<platform::AudioBytes>(static_cast<size_t>(n) * platform::kAudioBytesPerFrame);
  uint8_t* out = buf->data();
  for (size_t i = 0; i < L.size(); i++) {
    // tanh bends loud sums smoothly towards full scale, so overlapping notes do not clip hard.
    platform::PutAudioSample(out, base::SaturateCast<int16_t>(std::tanh(tr.master * L[i]) * 32767));
    platform::PutAudioSample(out + 2, base::SaturateCast<int16_t>(std::tanh(tr.master * R[i]) * 32767));
    out += platform::kAudioBytesPerFrame;
  }
  return buf;
}

void applyEcho(std::vector<double>& x, int64_t delay, double gain) {
  const auto n = static_cast<int64_t>(x.size());
  if (delay <= 0 || delay >= n) return;
  // Every tap reads this copy; reading x would feed earlier taps back into later ones.
  const std::vector<double> dry = x;
  for (int tap = 1; tap <= 3; tap++) {
    // Each tap is 0.6 of the one before: a gain of 0.5 gives 0.5, 0.3 and 0.18.
    double g = gain * std::pow(0.6, tap - 1);
    // x[j] += g × dry[(j - back) mod n], in two runs that need no modulo.
    const auto back = static_cast<size_t>(wrap(tap * delay, n));
    const size_t len = x.size();
    // The first samples take their echo from the loop's end: with 10 samples and back 3, x[0]
    // reads dry[7].
    for (size_t j = 0; j < back; j++) x[j] += g * dry[len - back + j];
    for (size_t j = back; j < len; j++) x[j] += g * dry[j - back];
  }
}

std::vector<double> drumHit(int kind, base::Rand& r) {
  std::vector<double> out;
  switch (kind) {
    case 1:
      out.resize(7938);
      for (size_t j = 0; j < out.size(); j++) {
        double tau = static_cast<double>(j) / kRate;
        // The sine starts at 130 Hz and drops quickly as the 85 Hz term decays. This kind draws no
        // noise, so it leaves r where it was.
        out[j] = std::sin(kTwoPi * (45 + 85 * std::exp(-30 * tau)) * tau) * std::exp(-9 * tau);
      }
      break;
    case 2:
      out.resize(7056);
      for (size_t j = 0; j < out.size(); j++) {
        double tau = static_cast<double>(j) / kRate;
        double n = noise(r);
        out[j] = (0.7 * n + 0.4 * std::sin(kTwoPi * 180 * tau)) * std::exp(-16 * tau);
      }
      break;
    case 3:
      out.resize(2205);
      for (size_t j = 0; j < out.size(); j++) {
        double tau = static_cast<double>(j) / kRate;
        double n = noise(r);
        out[j] = 0.6 * n * std::exp(-60 * tau);
      }
      break;
    // An unknown kind gives an empty hit, which adds nothing to the mix.
    default:
      break;
  }
  return out;
}

}  // namespace sound
