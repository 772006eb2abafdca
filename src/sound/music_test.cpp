#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "platform/audio_testing.h"
#include "sound/music_tracks.h"
#include "sound/sfx.h"

namespace sound {
namespace {

TEST(Music, Envelope) {
  struct Case {
    double tau, want;
  };
  // Gate 0.1 s, attack 0.7, decay 0.6, sustain 0.75, release 1.4: the gate closes mid-attack.
  for (Case c : std::vector<Case>{{-0.01, 0},
                                  {0.35, 0.5},
                                  {0.95, 1 - 0.25 * 0.25 / 0.6},
                                  {1.3, 0.75 * (1 - 1.2 / 1.4)},
                                  {1.5, 0},
                                  {3, 0}}) {
    EXPECT_NEAR(adsr(c.tau, 0.1, 0.7, 0.6, 0.75, 1.4), c.want, 1e-12) << c.tau;
  }
  // Held: sustain until the gate, then the release line; a zero attack still rises.
  EXPECT_DOUBLE_EQ(adsr(2, 3, 0.1, 0.1, 0.5, 1), 0.5);
  EXPECT_DOUBLE_EQ(adsr(3.5, 3, 0.1, 0.1, 0.5, 1), 0.25);
  EXPECT_DOUBLE_EQ(adsr(0.00005, 1, 0, 0.1, 0.5, 1), 0.5);
}

TEST(Music, Waveforms) {
  struct Case {
    int kind;
    double phase, duty, want;
  };
  for (Case c : std::vector<Case>{{1, 1.35, 0.4, 1},
                                  {1, 2.45, 0.4, -1},
                                  {3, 0, 0, -1},
                                  {3, 0.5, 0, 1},
                                  {3, 0.75, 0, 0},
                                  {2, 3.25, 0, -0.5},
                                  {0, 0.25, 0, 1},
                                  {9, 1.25, 0, 1},  // unknown kinds play a sine
                                  {2, -0.25, 0, 0.5}}) {
    EXPECT_NEAR(waveform(c.kind, c.phase, c.duty), c.want, 1e-12) << c.kind << " " << c.phase;
  }
}

TEST(Music, EchoTapsTheDrySignalAndWraps) {
  std::vector<double> x(10, 0);
  x[8] = 1;
  applyEcho(x, 3, 0.5);
  // Taps at 3, 6 and 9 samples after 8: 11, 14, 17 wrap to 1, 4, 7. No feedback: nothing more.
  std::vector<double> want = {0, 0.5, 0, 0, 0.3, 0, 0, 0.18, 1, 0};
  for (size_t i = 0; i < x.size(); i++) EXPECT_NEAR(x[i], want[i], 1e-12) << i;
  for (int64_t delay : {0, -2, 10, 11}) {
    std::vector<double> y = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    applyEcho(y, delay, 0.5);
    EXPECT_EQ(y, (std::vector<double>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10})) << delay;
  }
}

TEST(Music, DrumHitLengths) {
  base::Rand r(1);
  for (auto [kind, len] : std::vector<std::pair<int, size_t>>{{1, 7938}, {2, 7056}, {3, 2205}, {0, 0}, {4, 0}}) {
    EXPECT_EQ(drumHit(kind, r).size(), len) << kind;
  }
}

TEST(Music, TrackTable) {
  const auto& t = musicTracks();
  ASSERT_EQ(t.size(), 10u);
  EXPECT_EQ(t[0].name, "Drifter");
  EXPECT_EQ(t[1].name.size(), 19u);
  EXPECT_EQ(trackFrames(t[0]), 604800);   // 16 beats at 70 bpm
  EXPECT_EQ(trackFrames(t[8]), 1323000);  // 32 beats at 64 bpm
  for (size_t i = 0; i < t.size(); i++) {
    SCOPED_TRACE(t[i].name);
    EXPECT_TRUE(t[i].drums.pattern.empty());
    EXPECT_EQ(t[i].drums.vol, 0);
    EXPECT_EQ(t[i].beats, i == 0 ? 16 : 32);
    EXPECT_GE(t[i].channels.size(), 2u);
    EXPECT_LE(t[i].channels.size(), 4u);
    // A whole number of beats, so the beat phase runs on across the loop point.
    double beats = static_cast<double>(trackFrames(t[i])) / 44100 * t[i].bpm / 60;
    EXPECT_NEAR(beats, t[i].beats, t[i].bpm / 60 / 44100);
  }
  // Track 8's second pad: two octaves down, detune 8, the preset's envelope.
  const chanDef& low = t[8].channels[1];
  EXPECT_EQ(low.octave, -2);
  EXPECT_EQ(low.detune, 8);
  EXPECT_EQ(low.wave, 2);
  EXPECT_EQ(low.gate, 15.5);
  // The lead keeps its preset's pan; the bass plays two octaves down.
  EXPECT_EQ(t[2].channels[1].pan, 0.25);
  EXPECT_EQ(t[5].channels[2].octave, -2);
}

TEST(Music, PatternBuilders) {
  const std::vector<chord> cs = {{0, 3, 7, 12}, {-4, 0, 3, 8}, {3, 7, 10, 15}, {-2, 2, 5, 10},
                                 {0, 3, 7, 12}, {5, 8, 12, 17}, {7, 10, 14, 19}, {7, 11, 14, 19}};
  auto lead = leadBars(cs);
  ASSERT_EQ(lead.size(), 128u);
  EXPECT_EQ(lead[0], 24);
  EXPECT_EQ(lead[8], 19);
  EXPECT_EQ(lead[7 * 16], 31);
  EXPECT_EQ(lead[7 * 16 + 8], 26);
  EXPECT_EQ(lead[1], kRest);
  auto s8 = sparseBars(cs, 8);  // tones 0 and 1 in even bars, 2 and 3 in odd ones
  EXPECT_EQ((std::vector<int>{s8[0], s8[8], s8[16], s8[24]}), (std::vector<int>{0, 3, 3, 8}));
  EXPECT_EQ(s8[4], kRest);
  auto s2 = sparseBars(cs, 2);
  EXPECT_EQ((std::vector<int>{s2[0], s2[2], s2[4], s2[6], s2[8], s2[14], s2[1]}),
            (std::vector<int>{0, 3, 7, 12, 0, 12, kRest}));
  EXPECT_EQ(sparseBars(cs, 4), buildSparseArp(cs));
  auto bass = bassBars({0, 5});
  EXPECT_EQ((std::vector<int>{bass[0], bass[4], bass[12], bass[16], bass[17]}), (std::vector<int>{0, 0, 0, 5, kRest}));
  auto arp = arpBars(cs);
  EXPECT_EQ((std::vector<int>{arp[16], arp[17], arp[18], arp[19], arp[20]}), (std::vector<int>{-4, 0, 3, 8, -4}));
  EXPECT_EQ(padBars({0, -4}), buildPad({0, -4}));
}

int16_t leftAt(const AudioBuffer& b, double seconds) {
  return platform::AudioSample(*b, static_cast<int64_t>(seconds * 44100), 0);
}

// One beat of four steps at 60 bpm: a note on the last step rings past the end and is heard at
// the start of the loop; the gap before it stays silent.
TEST(Music, NotesRingingPastTheEndWrapToTheStart) {
  trackDef tr;
  tr.name = "t";
  tr.bpm = 60;
  tr.stepsPerBeat = 4;
  tr.beats = 1;
  tr.master = 1;
  chanDef c;
  c.vol = 0.5;
  c.steps = {kRest, kRest, kRest, 0};
  c.gate = 1;
  c.attack = 0.01;
  c.decay = 0.01;
  c.sustain = 1;
  c.release = 0.4;
  c.pan = -1;  // left only
  tr.channels = {c};
  AudioBuffer b = renderTrack(tr);
  ASSERT_EQ(platform::AudioFrames(b), 44100);
  int loudStart = 0, loudGap = 0, loudNote = 0, right = 0;
  for (int64_t i = 0; i < 44100; i++) {
    int v = std::abs(int{platform::AudioSample(*b, i, 0)});
    if (i < 4410) loudStart = std::max(loudStart, v);
    if (i > 0.5 * 44100 + 10 && i < 0.75 * 44100) loudGap = std::max(loudGap, v);
    if (i >= 0.75 * 44100) loudNote = std::max(loudNote, v);
    right = std::max(right, std::abs(int{platform::AudioSample(*b, i, 1)}));
  }
  EXPECT_GT(loudStart, 10000);
  EXPECT_EQ(loudGap, 0);
  EXPECT_EQ(right, 0);
  EXPECT_GT(loudNote, 10000);

  tr.beats = 0;
  EXPECT_EQ(platform::AudioFrames(renderTrack(tr)), 0);
}

TEST(Music, DrumsAreSeededByTheName) {
  trackDef tr;
  tr.name = "drums";
  tr.bpm = 120;
  tr.stepsPerBeat = 2;
  tr.beats = 2;
  tr.master = 1;
  tr.drums = {{1, 2, 3, 0}, 0.8};
  AudioBuffer a = renderTrack(tr), b = renderTrack(tr);
  EXPECT_EQ(*a, *b);
  EXPECT_GT(std::abs(leftAt(a, 0.26)), 0);  // the snare on the second step
  tr.name = "drum5";                        // same length, same noise
  EXPECT_EQ(*renderTrack(tr), *a);
  tr.name = "drumss";
  EXPECT_NE(*renderTrack(tr), *a);
}

// A bank without effects over a silent output; tracks come from the cache where the test put them.
TEST(Music, PlayMusicWrapsClampsAndRestarts) {
  setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
  sfx bank;
  bank.ctx = platform::AudioContext::Open();
  auto one = std::make_shared<platform::AudioBytes>(44100 * 4, 1);
  for (int i : {0, 3, 9}) bank.musicCache[i] = one;

  EXPECT_FALSE(bank.musicBeat().playing);
  struct Case {
    int index;
    double volume, bpm, wantVol;
  };
  for (Case c : std::vector<Case>{{10, 1.7, 70, 1}, {-1, -0.2, 80, 0}, {23, 0.55, 72, 0.55}}) {
    bank.playMusic(c.index, c.volume);
    ASSERT_NE(bank.music, nullptr) << c.index;
    EXPECT_EQ(bank.musicBPM, c.bpm) << c.index;
    EXPECT_FLOAT_EQ(bank.music->Volume(), c.wantVol);
    EXPECT_TRUE(bank.music->IsPlaying());  // even at volume 0
    EXPECT_TRUE(bank.music->Looping());
  }
  EXPECT_EQ(bank.musicCache.size(), 3u);  // nothing rendered

  // Playing the same track again starts it over on a new player; the old one goes quiet.
  ASSERT_TRUE(platform::AudioWaitFor([&] { return bank.music->Position() > 0.02; }));
  auto old = bank.music;
  auto beat = bank.musicBeat();
  EXPECT_TRUE(beat.playing);
  EXPECT_GT(beat.phase, 0);
  EXPECT_LT(beat.phase, 1);
  bank.playMusic(3, 1);
  EXPECT_NE(bank.music, old);
  EXPECT_FALSE(old->IsPlaying());
  EXPECT_LT(bank.music->Position(), old->Position());

  bank.stopMusic();
  EXPECT_EQ(bank.music, nullptr);
  EXPECT_EQ(bank.musicBPM, 72);  // kept
  EXPECT_FALSE(bank.musicBeat().playing);
  EXPECT_EQ(bank.ctx->Voices(), 0u);

  // An empty track leaves no music, and still stops the one before.
  bank.playMusic(0, 1);
  bank.musicCache[3] = std::make_shared<platform::AudioBytes>();
  bank.playMusic(3, 1);
  EXPECT_EQ(bank.music, nullptr);
  EXPECT_EQ(bank.ctx->Voices(), 0u);
}

// The first real track: its length, both channels sounding and differing by pan, rendered once.
TEST(Music, FirstTrackRendersOnceAndLoops) {
  sfx bank;
  AudioBuffer b = bank.trackBuffer(0);
  ASSERT_EQ(platform::AudioFrames(b), 604800);
  EXPECT_EQ(bank.trackBuffer(0), b);
  EXPECT_EQ(bank.trackBuffer(10), nullptr);
  EXPECT_EQ(bank.trackBuffer(-1), nullptr);
  EXPECT_EQ(bank.musicCache.size(), 1u);
  int peak = 0;
  bool panned = false;
  for (int64_t i = 0; i < 604800; i++) {
    int l = platform::AudioSample(*b, i, 0), r = platform::AudioSample(*b, i, 1);
    peak = std::max(peak, std::abs(l));
    panned = panned || l != r;
  }
  EXPECT_GT(peak, 8000);
  EXPECT_TRUE(panned);
  // The pad's release and the echo from the loop's end are heard in its first samples.
  EXPECT_NE(platform::AudioSample(*b, 10, 0), 0);
}

// A track not rendered yet is rendered on a worker: nothing plays until a poll finds it done,
// and a stop or another track asked for in the meantime wins.
TEST(Music, UnrenderedTrackStartsOnThePollThatFindsIt) {
  setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
  sfx bank;
  bank.ctx = platform::AudioContext::Open();
  bank.musicCache[3] = std::make_shared<platform::AudioBytes>(44100 * 4, 1);

  bank.playMusic(1, 0.5);
  EXPECT_EQ(bank.music, nullptr);
  // trackBuffer waits for the render in flight instead of starting a second one.
  EXPECT_NE(bank.trackBuffer(1), nullptr);
  EXPECT_EQ(bank.trackJobs.size(), 0u);
  EXPECT_EQ(bank.music, nullptr);
  bank.poll();
  ASSERT_NE(bank.music, nullptr);
  EXPECT_FLOAT_EQ(bank.music->Volume(), 0.5);
  EXPECT_EQ(bank.musicBPM, musicTracks()[1].bpm);

  bank.playMusic(2, 1);
  EXPECT_EQ(bank.music, nullptr);  // the stop of the one before is at once
  bank.playMusic(3, 0.25);         // cached: plays at once, and the render of 2 will not replace it
  auto three = bank.music;
  ASSERT_NE(three, nullptr);
  bank.wait();
  EXPECT_EQ(bank.music, three);
  EXPECT_EQ(bank.musicCache.count(2), 1u);  // kept for its next play
}

}  // namespace
}  // namespace sound
