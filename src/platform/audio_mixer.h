// Our mixer: sums the started players into the output, one call per device buffer. It runs on
// the mixing thread (SDL's callback or the silent clock); the frame thread starts, pauses and
// turns players through the handles in audio_player.h.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/audio_buffer.h"

namespace platform {

// Voices mixed at once. Events come from the network in any number, and every voice costs the
// mixing thread (which holds the lock the frame thread starts players under) a pass over each
// buffer: a few dozen is what games keep, and what the ear can tell apart anyway.
inline constexpr size_t kMaxVoices = 32;

// One player's state, shared by its handle and, while it plays, by the mixer.
struct AudioVoice {
  AudioBuffer buf;
  int64_t frames = 0;     // whole frames in buf
  bool loop = false;
  int64_t loopStart = 0;  // loop: frames [loopStart, loopEnd) repeat after the first pass
  int64_t loopEnd = 0;

  std::atomic<float> volume{1.0f};   // set by the frame thread at any time
  std::atomic<int64_t> cursor{0};    // next frame to mix: the position heard so far
  std::atomic<bool> playing{false};  // in the mixer's list (cleared when a one-shot ends)
  float applied = 1.0f;              // mixing thread: the volume reached at the end of the last mix
  bool dropped = false;              // under the mixer's lock: a one-shot that lost its place for good
};

class AudioMixer {
 public:
  // Adds the voice to the mix (no-op when it already plays or a one-shot has ended). With
  // kMaxVoices in the mix, a one-shot takes the place of the quietest playing one-shot (the oldest
  // among equally quiet ones) unless it is quieter still, and then ends unheard; a loop takes the
  // quietest one-shot's place, and stays paused only when every voice is a loop. Loops are never
  // pushed out. A one-shot pushed out or refused has ended where it was.
  void Start(const std::shared_ptr<AudioVoice>& v);
  // Takes the voice out of the mix; once this returns, no later Mix call reads it.
  void Stop(const std::shared_ptr<AudioVoice>& v);

  // Mixes the next frames into out (frames × 4 bytes), silence when nothing plays, and advances
  // every voice by frames. One-shots that reach their end leave the mix.
  void Mix(uint8_t* out, int frames);

  // Frames mixed since the mixer was made: the output's clock.
  int64_t FramesMixed() const { return framesMixed_.load(); }
  size_t Voices() const;

 private:
  static constexpr int kChunk = 1024;
  // Under mu_: room for v, made by ending the one-shot it replaces; false when v may not play.
  bool makeRoom(const AudioVoice& v);
  void mixChunk(uint8_t* out, int frames);

  mutable std::mutex mu_;
  std::vector<std::shared_ptr<AudioVoice>> voices_;  // guarded by mu_, in start order
  std::atomic<int64_t> framesMixed_{0};
  float acc_[kChunk * kAudioChannels];  // mixing thread only (under mu_)
};

}  // namespace platform
