// The sound bank: the audio context, one buffer per effect, the looping engine and afterburner
// players and the music player with its cache of rendered tracks. Built once, on the game's first
// update with sound on; a muted game never builds one, and its getters then give empty buffers.
#pragma once

#include <array>
#include <map>
#include <memory>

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

  // Plays the buffer once on a new player at min(volume, 1); nothing for an empty buffer or a
  // volume of 0 or less. Overlapping calls mix; each plays to its end.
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
  // clamped to [0, 1], rendering it on its first play.
  void playMusic(int index, double volume);
  // Pauses and drops the music player; musicBPM keeps the last tempo.
  void stopMusic();
  // The beat phase of the playing track from the time heard; not playing without music.
  musicBeatResult musicBeat() const;
  // The rendered buffer of a table entry, from the cache or rendered now; none outside the table.
  AudioBuffer trackBuffer(int index);
};

// Synthesizes every effect into the bank in table order; gives the two loop buffers.
struct sfxLoops {
  AudioBuffer engine;
  AudioBuffer afterburner;
};
sfxLoops synthEffects(sfx& bank);

// Builds the bank on the process's audio context (opened on first use), with both loops
// playing at volume 0. Never fails: without a sound device the context is silent.
std::unique_ptr<sfx> newSFX();
std::unique_ptr<sfx> newSFX(std::shared_ptr<platform::AudioContext> ctx);

}  // namespace sound
