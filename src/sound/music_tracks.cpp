/*
 * Turns a few chord progressions into the table of tracks that the player looks up by index.
 * buildTracks first prepares presets and step patterns, then adds each track as a header followed
 * by its channels, so tracks share patterns and differ in tempo, echo, voices and volumes. The
 * pattern builders write notes, in semitones from the track's root, into one flat list of bars. A
 * track's beats must match its pattern length: 16 beats at 4 steps each cover the 64 steps of four
 * bars, and 32 beats the 128 steps of eight.
 */
#include "sound/music_tracks.h"

namespace sound {

namespace {

// The builders put notes at fixed offsets of up to 12 within a bar, so a value of 12 or less would
// spill them into the next bar or past the end of the list.
constexpr int kBar = 16;

// Starts as all rests, so a builder writes only the steps that sound; a count of 0 gives an empty
// list.
std::vector<int> bars(size_t count) { return std::vector<int>(count * kBar, kRest); }

// Leaves vol, steps, detune and vibrato at the defaults of chanDef. voice and the with functions
// set them on copies, so one preset can serve many channels.
chanDef preset(int wave, double duty, double pan, int octave, double gate, double attack, double decay,
               double sustain, double release) {
  chanDef c;
  c.wave = wave;
  c.duty = duty;
  c.pan = pan;
  c.octave = octave;
  c.gate = gate;
  c.attack = attack;
  c.decay = decay;
  c.sustain = sustain;
  c.release = release;
  return c;
}

// A voice: a preset with its own gain and steps; the optional fields are set by the caller.
chanDef voice(const chanDef& p, double vol, const std::vector<int>& steps) {
  chanDef c = p;
  c.vol = vol;
  c.steps = steps;
  return c;
}
chanDef withOctave(chanDef c, int octave) {
  c.octave = octave;
  return c;
}
chanDef withPan(chanDef c, double pan) {
  c.pan = pan;
  return c;
}
chanDef withDetune(chanDef c, double cents) {
  c.detune = cents;
  return c;
}
chanDef withVibrato(chanDef c, double depth) {
  c.vibrato = depth;
  return c;
}

trackDef header(const char* name, double bpm, int root, int beats, double echo, double echoBeats, double master) {
  trackDef t;
  t.name = name;
  t.bpm = bpm;
  t.rootSemi = root;
  t.stepsPerBeat = 4;
  t.beats = beats;
  t.echo = echo;
  t.echoBeats = echoBeats;
  t.master = master;
  return t;
}

std::vector<trackDef> buildTracks() {
  // The five instrument presets: wave, duty, pan, octave, gate (steps), attack, decay, sustain, release.
  const chanDef kPad = preset(2, 0, 0, 0, 15.5, 0.7, 0.6, 0.75, 1.4);
  const chanDef kBell = preset(0, 0, 0, 0, 0.5, 0.005, 0.3, 0, 0.4);
  const chanDef kLead = preset(1, 0.5, 0.25, 0, 3.4, 0.03, 0.2, 0.55, 0.5);
  const chanDef kPluck = preset(1, 0.4, -0.25, 0, 0.7, 0.004, 0.12, 0, 0.12);
  const chanDef kBass = preset(3, 0, 0, -2, 0.8, 0.006, 0.1, 0.5, 0.12);

  // Notes run from low to high: {0, 3, 7, 12} is the minor chord on the root with its octave, {-4,
  // 0, 3, 8} the major chord four semitones below.
  const std::vector<chord> four = {{0, 3, 7, 12}, {-4, 0, 3, 8}, {3, 7, 10, 15}, {-2, 2, 5, 10}};
  const std::vector<int> fourRoots = {0, -4, 3, -2};
  std::vector<chord> eight = four;
  // The last two chords share the bass note 7 while the third rises from 10 to 11, which turns
  // minor into major and leads back to the start of the loop.
  for (chord c : std::vector<chord>{{0, 3, 7, 12}, {5, 8, 12, 17}, {7, 10, 14, 19}, {7, 11, 14, 19}}) {
    eight.push_back(c);
  }
  // These are the lowest notes of the chords in eight, in the same order. Pad and bass read this
  // list while the arpeggios and the lead read eight, so a change to one needs the matching change
  // in the other.
  const std::vector<int> bassRoots = {0, -4, 3, -2, 0, 5, 7, 7};

  const auto pad4 = buildPad(fourRoots), arp4 = buildSparseArp(four);
  const auto pad8 = padBars(bassRoots), bass8 = bassBars(bassRoots), arp8 = arpBars(eight),
             lead8 = leadBars(eight), sparse2 = sparseBars(eight, 2), sparse4 = sparseBars(eight, 4),
             sparse8 = sparseBars(eight, 8);

  // Replaces the preset's octave 0 with -1 unless the caller gives another.
  auto pad = [&](double vol, const std::vector<int>& steps, double detune, int octave = -1) {
    return withDetune(withOctave(voice(kPad, vol, steps), octave), detune);
  };
  auto bell = [&](double vol, double pan, int octave, const std::vector<int>& steps) {
    return withOctave(withPan(voice(kBell, vol, steps), pan), octave);
  };
  // Octave 0 is enough here, as leadBars has already raised the notes by 12.
  auto lead = [&](double vol, double vibrato) { return withVibrato(withOctave(voice(kLead, vol, lead8), 0), vibrato); };
  auto pluck = [&](double vol) { return withOctave(voice(kPluck, vol, arp8), 1); };
  // Keeps the preset's octave of -2, where pad, bell and pluck set their own.
  auto bass = [&](double vol) { return voice(kBass, vol, bass8); };

  // Each header is pushed first and its channels then go into t.back(), so the two statements of a
  // track must stay together. The position in this list is the track's index, so inserting one in
  // the middle renumbers all that follow.
  std::vector<trackDef> t;
  t.push_back(header("Drifter", 70, -9, 16, 0.5, 1.5, 0.72));
  t.back().channels = {pad(0.5, pad4, 12), bell(0.18, -0.2, 1, arp4)};
  t.push_back(header("Drifter \u00b7 Stardust", 76, -9, 32, 0.4, 0.75, 0.74));
  t.back().channels = {pad(0.34, pad8, 12), bell(0.12, -0.3, 2, sparse2), bell(0.1, 0.3, 1, sparse4)};
  t.push_back(header("Drifter \u00b7 Lullaby", 66, -9, 32, 0.4, 1.5, 0.74));
  t.back().channels = {pad(0.42, pad8, 12), lead(0.17, 0.02)};
  t.push_back(header("Drifter \u00b7 Voyager", 72, -9, 32, 0.34, 1.0, 0.76));
  t.back().channels = {pad(0.38, pad8, 12), lead(0.18, 0.015), bell(0.1, -0.25, 1, sparse8)};
  t.push_back(header("Drifter \u00b7 Currents", 78, -9, 32, 0.3, 0.75, 0.76));
  t.back().channels = {pad(0.34, pad8, 12), pluck(0.1), bell(0.1, 0.3, 1, sparse4)};
  t.push_back(header("Drifter \u00b7 Glide", 82, -9, 32, 0.3, 0.75, 0.78));
  t.back().channels = {pad(0.32, pad8, 12), bell(0.14, -0.2, 1, sparse4), bass(0.18)};
  t.push_back(header("Drifter \u00b7 Aurora", 74, -9, 32, 0.4, 1.0, 0.76));
  t.back().channels = {pad(0.34, pad8, 18), bell(0.12, -0.28, 2, sparse4), bell(0.1, 0.28, 1, sparse8),
                       pluck(0.07)};
  t.push_back(header("Drifter \u00b7 Comet", 86, -9, 32, 0.3, 0.75, 0.8));
  t.back().channels = {pad(0.3, pad8, 12), pluck(0.11), bass(0.2), lead(0.16, 0.02)};
  t.push_back(header("Drifter \u00b7 Deep Field", 64, -12, 32, 0.4, 1.5, 0.74));
  t.back().channels = {pad(0.42, pad8, 16), pad(0.16, pad8, 8, -2), lead(0.16, 0.02), bell(0.1, -0.2, 1, sparse8)};
  t.push_back(header("Drifter \u00b7 Nightfall", 80, -9, 32, 0.32, 0.75, 0.8));
  t.back().channels = {pad(0.32, pad8, 14), bell(0.11, 0.3, 1, sparse4), bass(0.2), lead(0.18, 0.025)};
  return t;
}

}  // namespace

// With the pad preset's gate of 15.5 steps, the single note holds for nearly the whole bar.
std::vector<int> buildPad(const std::vector<int>& roots) {
  auto s = bars(roots.size());
  for (size_t c = 0; c < roots.size(); c++) s[c * kBar] = roots[c];
  return s;
}

std::vector<int> padBars(const std::vector<int>& roots) { return buildPad(roots); }

std::vector<int> bassBars(const std::vector<int>& roots) {
  auto s = bars(roots.size());
  for (size_t c = 0; c < roots.size(); c++) {
    // One hit per beat; the bass preset's gate of 0.8 steps leaves over three steps between them.
    for (size_t k = 0; k < kBar; k += 4) s[c * kBar + k] = roots[c];
  }
  return s;
}

std::vector<int> buildSparseArp(const std::vector<chord>& cs) {
  auto s = bars(cs.size());
  for (size_t c = 0; c < cs.size(); c++) {
    for (size_t k = 0; k < 4; k++) s[c * kBar + 4 * k] = cs[c][k];
  }
  return s;
}

std::vector<int> arpBars(const std::vector<chord>& cs) {
  auto s = bars(cs.size());
  for (size_t c = 0; c < cs.size(); c++) {
    // Runs through the chord four times a bar and leaves no rest.
    for (size_t k = 0; k < kBar; k++) s[c * kBar + k] = cs[c][k % 4];
  }
  return s;
}

std::vector<int> leadBars(const std::vector<chord>& cs) {
  auto s = bars(cs.size());
  for (size_t c = 0; c < cs.size(); c++) {
    // The top note and then the one below it, an octave up: {0, 3, 7, 12} gives 24 at step 0 and
    // 19 at step 8.
    s[c * kBar] = cs[c][3] + 12;
    s[c * kBar + 8] = cs[c][2] + 12;
  }
  return s;
}

std::vector<int> sparseBars(const std::vector<chord>& cs, int e) {
  auto s = bars(cs.size());
  // Without this return, an e of 0 would never move j on, and a negative one would become a huge
  // size_t.
  if (e <= 0) return s;
  for (size_t j = 0; j < s.size(); j += static_cast<size_t>(e)) {
    // Hits are counted over the whole list, so a wide spacing spreads the notes over several bars.
    // With e = 8, bar 0 plays notes 0 and 1 of its chord and bar 1 plays notes 2 and 3 of its own.
    // With e = 2, step 18 is hit 9, so bar 1 plays its note 1.
    s[j] = cs[j / kBar][(j / static_cast<size_t>(e)) % 4];
  }
  return s;
}

const std::vector<trackDef>& musicTracks() {
  // The language makes other threads wait while the first caller builds the table. The vector is
  // never deleted, so references to it stay valid through program exit.
  static const auto& tracks = *new std::vector<trackDef>(buildTracks());
  return tracks;
}

}  // namespace sound
