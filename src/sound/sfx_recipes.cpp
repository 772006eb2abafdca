/*
 * Holds the formulas of the sound effects and the table that gives each one its slot, length and
 * seed. A gen function returns a closure that maps a time t in seconds to one sample, built from
 * decays, sines and noise. Closures with noise own their random generator, and some also a
 * smoothing state, so they must be called sample after sample in order. The same seed then gives
 * the same sound, but adding, removing or moving a draw changes the noise that follows it.
 */
#include "sound/sfx_recipes.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace sound {

namespace {

constexpr double kTwoPi = 2 * std::numbers::pi;

// Decays from 1 at t = 0 to about 0.37 after 1/k seconds, so a larger k dies sooner: E(22, 0.1) is
// about 0.11.
double E(double k, double t) { return std::exp(-k * t); }
double S(double f, double t) { return std::sin(kTwoPi * f * t); }

// A tone and its lower octave under the same glide: the thump of every explosion.
double thump(double f, double tau) { return std::sin(kTwoPi * f * tau) + 0.5 * std::sin(std::numbers::pi * f * tau); }

}  // namespace

// The loops: every partial and the tremolo complete whole cycles in the loop's length, so the
// buffer's end joins its start.
sfxGen genEngineHum(int64_t seed) {
  // The table gives this loop 0.5 s, so each frequency must be a multiple of 2 Hz: 342 Hz makes
  // 171 cycles and the 12 Hz tremolo 6. The 340 and 342 Hz partials beat exactly once per loop.
  return [r = base::Rand(seed)](double t) mutable {
    double n = noise(r);
    double tone = 0.42 * S(80, t) + 0.2 * S(160, t) + 0.09 * S(240, t) + 0.04 * S(320, t) +
                  0.18 * S(340, t) + 0.14 * S(342, t);
    return 0.46 * (1 + 0.16 * S(12, t)) * tone + 0.05 * n;
  };
}

sfxGen genAfterburnerSound(int64_t seed) {
  return [r = base::Rand(seed)](double t) mutable {
    double n = noise(r);
    // At the table's 0.4 s, frequencies must be multiples of 2.5 Hz: 485 Hz makes 194 cycles, and
    // its beat against 480 Hz comes round twice.
    double tone = 0.5 * S(70, t) + 0.24 * S(140, t) + 0.11 * S(210, t) + 0.22 * S(480, t) + 0.16 * S(485, t);
    return 0.48 * (1 + 0.12 * S(20, t)) * tone + 0.18 * n;
  };
}

// Glides take the momentary frequency times the time, not an accumulated phase: that is the chirp.
sfxGen genShootL1() {
  // The pitch heard is the slope of the phase, so it falls faster than the bracket suggests. At
  // 0.05 s the bracket is about 1473 Hz, but the tone sounds at about 965 Hz.
  return [](double t) { return 0.36 * E(22, t) * std::sin(kTwoPi * (550 + 1600 * E(11, t)) * t); };
}

sfxGen genGunMaterialize() {
  return [](double t) {
    auto voice = [](double p) {
      return std::sin(p) + 0.5 * std::sin(2 * p) + 0.33 * std::sin(3 * p) + 0.25 * std::sin(4 * p);
    };
    // The harmonics are multiples of this phase, so they glide along with it. The second voice
    // runs 0.7% faster, about 12 cents sharp, and slowly drifts against the first.
    double p = kTwoPi * (380 + 1100 * E(13, t)) * t;
    return 0.16 * E(9, t) * (voice(p) + voice(1.007 * p));
  };
}

sfxGen genShootL3(int64_t seed) {
  return [r = base::Rand(seed)](double t) mutable {
    double body = E(18, t) * (0.52 * (0.48 * S(428, t) + 0.42 * S(445, t)) + 0.18 * 0.22 * S(1186, t));
    double crack = 0;
    if (t < 0.016) crack = noise(r);
    double b = crack * 0.28 * E(85, t) + body;
    // Soft knee at ±0.55.
    if (b > 0.55) {
      // Above the knee only 12% of the excess remains: 0.75 becomes 0.574, and 0.448 after the
      // final gain. The body alone peaks below 0.51, so the knee can act only in the first 16 ms,
      // while the crack sounds.
      b = 0.55 + 0.12 * (b - 0.55);
    } else if (b < -0.55) {
      b = -0.55 + 0.12 * (b + 0.55);
    }
    return 0.78 * b;
  };
}

sfxGen genWall(int64_t seed) {
  return [r = base::Rand(seed)](double t) mutable {
    double n = noise(r);
    // The pitch heard is 120 * E(6, t) * (1 - 6t), about 8 Hz at the table's end of 0.14 s. Past
    // 1/6 s it would turn and rise again, so a longer effect needs a slower glide.
    return 0.45 * E(13, t) * (std::sin(kTwoPi * 120 * E(6, t) * t) + 0.25 * n);
  };
}

sfxGen genSlowBump(int64_t seed) {
  return [r = base::Rand(seed)](double t) mutable {
    double hiss = 0;
    // By 0.1 s the hiss factor is down to about 0.002, so stopping the noise there leaves no
    // audible step.
    if (t < 0.1) {
      double n = noise(r);
      hiss = 0.18 * E(45, t) * n;
    }
    return std::tanh(0.5 * E(14, t) * std::sin(kTwoPi * (70 + 40 * E(20, t)) * t) + hiss);
  };
}

sfxGen genTs(int64_t seed) {
  return [r = base::Rand(seed)](double t) mutable {
    double n = noise(r);
    return 0.5 * E(120, t) * (0.3 * S(5200, t) + 0.7 * n);
  };
}

sfxGen genBombLaunch(int64_t seed) {
  return [r = base::Rand(seed)](double t) mutable {
    double n = noise(r);
    // The noise fades at rate 16 and the tone at 4.5, so a short burst gives way to a falling tone
    // with its lower octave.
    double w = kTwoPi * (40 + 160 * E(6, t));
    return 0.58 * (0.6 * E(16, t) * n + E(4.5, t) * (std::sin(w * t) + 0.4 * std::sin(0.5 * w * t)));
  };
}

// Higher bomb levels glide less deep and ping higher.
sfxGen genMineLay(int level, int64_t seed) {
  // Level 1 gets a depth of 150 and a ping of 520 Hz, level 3 gets 100 and 880. Both are captured
  // by value because the closure outlives this call.
  double depth = 150 - 25 * (level - 1);
  double ping = 520 + 180 * (level - 1);
  return [r = base::Rand(seed), depth, ping](double t) mutable {
    double thunk = E(18, t) * std::sin(kTwoPi * (40 + depth * E(8, t)) * t);
    double click = 0;
    if (t < 0.01) click = noise(r);
    double p = 0;
    if (t > 0.1) {
      // The ping runs on its own clock from 0.1 s, so its sine and its rise factor both start at 0
      // and it enters without a click.
      double d = t - 0.1;
      p = std::sin(kTwoPi * ping * d) * std::exp(-10 * d) * (1 - std::exp(-40 * d));
    }
    return 0.2 * E(90, t) * click + 0.42 * thunk + 0.3 * p;
  };
}

// Five rising notes on one running phase, each dipping to a fifth of its level in its last 10 ms.
sfxGen genWarpIn(int64_t seed) {
  return [r = base::Rand(seed)](double t) mutable {
    static constexpr double kNotes[5] = {440, 587, 740, 988, 660};
    double n = noise(r);
    // The table's length of 0.26 s runs 10 ms past the five 50 ms notes; without the cap, those
    // samples would read beyond kNotes.
    int note = std::min(static_cast<int>(t / 0.05), 4);
    double gate = std::fmod(t, 0.05) > 0.04 ? 0.2 : 1;
    return 0.18 * E(7, t) * (std::sin(kTwoPi * kNotes[note] * t) * gate + 0.15 * E(30, t) * n);
  };
}

sfxGen genMenuExit() {
  return [](double t) {
    // A half sine that rises from 0, peaks at 0.17 s and is back at 0 at 0.34 s, the length in the
    // table. The cap holds it there, where a longer effect would otherwise swell again with its
    // sign turned.
    return 0.24 * std::sin(std::numbers::pi * std::min(t / 0.34, 1.0)) *
           (0.5 * S(120, t) + 0.5 * S(127, t) + 0.2 * S(240, t));
  };
}

sfxGen genMenuClick() {
  // Multiplying two sines gives their difference and sum, so the tones heard are 467 and 653 Hz,
  // not 560 and 93.
  return [](double t) { return 0.2 * E(12, t) * S(560, t) * S(93, t); };
}

sfxGen genPurchase() {
  return [](double t) {
    auto bell = [](double tau) {
      return 0.5 * std::sin(kTwoPi * 742 * tau) + 0.32 * std::sin(kTwoPi * 1100 * tau) +
             0.2 * std::sin(kTwoPi * 1487 * tau);
    };
    double echo = 0;
    // The echo restarts the bell at time 0 on its own clock, so it begins at zero level 70 ms
    // after the first strike.
    if (t > 0.07) echo = 0.4 * std::exp(-18 * (t - 0.07)) * bell(t - 0.07);
    return 0.2 * (bell(t) * E(16, t) + echo);
  };
}

sfxGen genReset(int64_t seed) {
  return [r = base::Rand(seed), s = 0.0](double t) mutable {
    double n = noise(r);
    // Averaging each noise value with the previous result softens the hiss. The sine below,
    // shifted to between 0 and 1, gates it ever faster: its rate is 300 + 3000t Hz, reaching 1200
    // Hz at 0.3 s.
    s = 0.5 * s + 0.5 * n;
    return 0.26 * std::sin(std::numbers::pi * std::min(t / 0.3, 1.0)) * s *
           (0.5 + 0.5 * std::sin(kTwoPi * (300 + 1500 * t) * t));
  };
}

// Explosions: smoothed noise (updated first in every sample), a gliding thump, random crackle,
// and tanh to keep the sum in range.
sfxGen genBoomMegaDebris(int64_t seed) {
  return [r = base::Rand(seed), s = 0.0](double t) mutable {
    double n = noise(r);
    // Moves s 9% of the way to the new noise value, a low-pass that leaves a rumble; a smaller
    // factor makes it duller.
    s += 0.09 * (n - s);
    // The factor 1 - E(300, t) fades the body in from 0, reaching about 0.95 after 10 ms.
    double body = 1.4 * (1 - E(300, t)) * E(5, t) * (thump(30 + 120 * E(8, t), t) + 0.3 * s);
    double u = r.Float64();
    double c = 0;
    if (u < 0.14) c = noise(r);
    return 0.9 * std::tanh(0.5 * c * E(4.5, t) + body);
  };
}

sfxGen genBoomDebrisSub(int64_t seed) {
  return [r = base::Rand(seed), s = 0.0](double t) mutable {
    double n = noise(r);
    s += 0.08 * (n - s);
    double u = r.Float64();
    double c = 0;
    // The crackle draws a second noise value only when u passes, so the threshold also decides how
    // far r advances and thereby shapes the later noise.
    if (u < 0.18) {
      double m = noise(r);
      c = m * E(4, t);
    }
    return 0.9 * std::tanh(0.45 * c + 1.3 * E(5, t) * (0.9 * thump(30 + 95 * E(8, t), t) + 0.25 * s));
  };
}

sfxGen genBoomKitchenSink(int64_t seed) {
  return [r = base::Rand(seed), s = 0.0](double t) mutable {
    double n = noise(r);
    s += 0.08 * (n - s);
    double c0 = 0;
    // The draws depend on t: two noise values per sample before 20 ms, one up to 100 ms, then one
    // plus the crackle's. Moving either limit changes the noise that follows.
    if (t < 0.02) {
      double m = noise(r);
      c0 = 0.7 * m;
    }
    double c = 0;
    if (t > 0.1) {
      double u = r.Float64();
      if (u < 0.14) {
        double m = noise(r);
        c = m * std::exp(-4 * (t - 0.1));
      }
    }
    double late = 0;
    if (t > 0.06) {
      // The second thump has its own clock, so its phase starts at 0 and its glide and decay begin
      // afresh at 60 ms.
      double d = t - 0.06;
      late = std::exp(-5 * d) * thump(28 + 80 * std::exp(-7 * d), d);
    }
    double body = 0.8 * late + 0.6 * E(7, t) * thump(32 + 120 * E(9, t), t) + 0.3 * E(5, t) * s;
    return 0.9 * std::tanh(1.4 * body + c0 + 0.4 * c);
  };
}

// Two plain-sine thumps, the second 50 ms late, and a click of its own noise.
sfxGen genBoomDoubleDebris(int64_t seed) {
  return [r = base::Rand(seed), s = 0.0](double t) mutable {
    double n = noise(r);
    s += 0.12 * (n - s);
    // Drawn for every sample, though E(55, t) has shrunk it to about 0.004 by 0.1 s; ending the
    // draws early would shift the crackle's random values.
    double m = noise(r);
    double c = 0;
    if (t > 0.08) {
      double u = r.Float64();
      if (u < 0.13) {
        double k = noise(r);
        c = k * std::exp(-5 * (t - 0.08));
      }
    }
    double late = 0;
    if (t > 0.05) {
      double d = t - 0.05;
      late = std::exp(-6.5 * d) * std::sin(kTwoPi * (34 + 55 * std::exp(-8 * d)) * d);
    }
    return std::tanh(0.4 * c + 0.7 * late + 0.5 * E(10, t) * std::sin(kTwoPi * (46 + 90 * E(12, t)) * t) +
                     0.45 * 0.8 * E(55, t) * m + 0.2 * E(6, t) * s);
  };
}

const std::vector<sfxEffect>& sfxEffects() {
  // The order here is the order of synthAll's buffers, and placeEffects pairs them by position.
  // make builds a new generator from a fixed seed, so each synthesis starts its noise from the
  // beginning. The lengths belong to the formulas above: changing that of a loop or of a half-sine
  // envelope means changing its recipe too.
  static const auto& effects = *new std::vector<sfxEffect>{
      {"engine", sfxSlot::engine, 0, 0.5, [] { return genEngineHum(3); }},
      {"afterburner", sfxSlot::afterburner, 0, 0.4, [] { return genAfterburnerSound(5); }},
      {"shootLvl[1]", sfxSlot::shootLvl, 1, 0.1, [] { return genShootL1(); }},
      {"shootLvl[2]", sfxSlot::shootLvl, 2, 0.28, [] { return genGunMaterialize(); }},
      {"shootLvl[3]", sfxSlot::shootLvl, 3, 0.15, [] { return genShootL3(11); }},
      {"wall", sfxSlot::wall, 0, 0.14, [] { return genWall(7); }},
      {"bombLaunch", sfxSlot::bombLaunch, 0, 0.5, [] { return genBombLaunch(23); }},
      {"mineLay[1]", sfxSlot::mineLay, 1, 0.3, [] { return genMineLay(1, 31); }},
      {"mineLay[2]", sfxSlot::mineLay, 2, 0.3, [] { return genMineLay(2, 37); }},
      {"mineLay[3]", sfxSlot::mineLay, 3, 0.3, [] { return genMineLay(3, 41); }},
      {"ts", sfxSlot::ts, 0, 0.05, [] { return genTs(43); }},
      {"warpIn", sfxSlot::warpIn, 0, 0.26, [] { return genWarpIn(53); }},
      {"menuExit", sfxSlot::menuExit, 0, 0.34, [] { return genMenuExit(); }},
      {"menuClick", sfxSlot::menuClick, 0, 0.26, [] { return genMenuClick(); }},
      {"purchase", sfxSlot::purchase, 0, 0.34, [] { return genPurchase(); }},
      {"slowBump", sfxSlot::slowBump, 0, 0.3, [] { return genSlowBump(61); }},
      {"reset", sfxSlot::reset, 0, 0.3, [] { return genReset(67); }},
      {"booms[0]", sfxSlot::booms, 0, 0.8, [] { return genBoomMegaDebris(71); }},
      {"booms[1]", sfxSlot::booms, 1, 0.7, [] { return genBoomDoubleDebris(73); }},
      {"booms[2]", sfxSlot::booms, 2, 0.75, [] { return genBoomDebrisSub(79); }},
      {"booms[3]", sfxSlot::booms, 3, 0.9, [] { return genBoomKitchenSink(83); }},
  };
  return effects;
}

}  // namespace sound
