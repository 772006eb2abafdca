// The sound bank: the audio context, one buffer per effect, the looping engine and afterburner
// players and the music player with its cache of rendered tracks. Built once, on the game's first
// update with sound on; a muted game never builds one, and its getters then give empty buffers.
// Synthesis never runs on the thread that asks for sound: the effects and each music track are
// made on worker threads, and poll, called once per update, takes in whatever has finished.
// Until the effects are in, the bank plays nothing.
#pragma once

#include <array>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <vector>

#include "base/rng.h"
#include "platform/audio_context.h"

namespace sound {

using platform::AudioBuffer;

struct musicBeatResult {
  double phase = 0;  // 0 to 1 within the current beat
  bool playing = false;
};

struct sfx {
  std::shared_ptr<platform::AudioContext> ctx;
  std::array<AudioBuffer, 4> shootLvl;  // by gun level; slot 0 stays empty
  AudioBuffer wall;
  AudioBuffer bombLaunch;
  std::array<AudioBuffer, 4> mineLay;   // by bomb level; slot 0 stays empty
  AudioBuffer ts;
  AudioBuffer warpIn;
  AudioBuffer menuExit;
  AudioBuffer menuClick;
  AudioBuffer purchase;
  AudioBuffer slowBump;
  AudioBuffer reset;
  std::array<AudioBuffer, 4> booms;
  std::shared_ptr<platform::AudioPlayer> engine;       // looping hum, or none
  std::shared_ptr<platform::AudioPlayer> afterburner;  // looping roar, or none
  std::shared_ptr<platform::AudioPlayer> music;        // current track, or none
  double musicBPM = 0;
  std::map<int, AudioBuffer> musicCache;  // rendered tracks by table index

  // Work on the synthesis threads: the effects in table order, and tracks by table index.
  std::future<std::vector<AudioBuffer>> effectsJob;
  std::map<int, std::future<AudioBuffer>> trackJobs;
  // The track asked for while it was still being rendered; started by poll when it arrives.
  int musicWant = -1;
  double musicWantVol = 0;

  // When set, one-shots go here (at their capped volume) instead of to the output: tools and
  // tests that need to hear what the game would play.
  std::function<void(const AudioBuffer&, double)> listener;

  // Takes in finished synthesis without waiting: the effects (and then starts both loops at
  // volume 0) and rendered tracks (starting the one asked for). Cheap when nothing finished.
  void poll();
  // True once the effect buffers are in the bank.
  bool ready() const { return !effectsJob.valid(); }
  // Blocks until every started synthesis has finished, then polls (tools and tests).
  void wait();

  // Plays the buffer once on a new player at min(volume, 1); nothing for an empty buffer or a
  // volume of 0 or less. Overlapping calls mix, each to its end, up to the mixer's voice cap: past
  // it the quietest one-shots give way (platform::AudioMixer::Start).
  void play(const AudioBuffer& buf, double volume) const;
  // Loop volumes, clamped to [0, 1]; nothing without the player.
  void setEngineVol(double volume) const;
  void setAfterburnerVol(double volume) const;
  // Level 1 to 3; 0 and any other level give an empty buffer.
  AudioBuffer shootBuf(int level) const;
  AudioBuffer mineBuf(int level) const;
  // One of the four explosions, by one uniform draw below 4.
  AudioBuffer randomBoom(base::Rand& r) const;

  // Music (music_player.cpp). Switches to track index (wrapped into the table) at volume
  // clamped to [0, 1]. A cached track starts at once; one not rendered yet is rendered on a
  // worker and starts on the poll that finds it done, unless another track or a stop came first.
  void playMusic(int index, double volume);
  // Pauses and drops the music player, and any track still waiting to start; musicBPM keeps
  // the last tempo.
  void stopMusic();
  // The beat phase of the playing track from the time heard; not playing without music.
  musicBeatResult musicBeat() const;
  // The rendered buffer of a table entry, from the cache or rendered now (waiting for a worker
  // already rendering it); none outside the table.
  AudioBuffer trackBuffer(int index);
  // Starts a cached track now; takes in finished track renders (both for playMusic and poll).
  void startMusic(int index, double volume);
  void takeTracks();
};

struct sfxLoops {
  AudioBuffer engine;
  AudioBuffer afterburner;
};
// Every effect in table order, synthesized on the calling thread.
std::vector<AudioBuffer> synthAll();
// Puts the buffers of synthAll into the bank's slots; gives the two loop buffers.
sfxLoops placeEffects(sfx& bank, const std::vector<AudioBuffer>& bufs);
// Synthesizes every effect into the bank in table order, on the calling thread.
sfxLoops synthEffects(sfx& bank);

// Builds the bank on the process's audio context (opened on first use) and starts synthesizing
// its effects on a worker; the loops start at volume 0 once they are in. Never fails: without a
// sound device the context is silent.
std::unique_ptr<sfx> newSFX();
std::unique_ptr<sfx> newSFX(std::shared_ptr<platform::AudioContext> ctx);

}  // namespace sound
