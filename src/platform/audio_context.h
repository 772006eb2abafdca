// The audio output: one context at 44,100 Hz, 16-bit signed little-endian stereo, mixing its
// players on SDL2's audio thread. Opening never fails: with no usable device (no driver, or the
// driver's open fails, as ALSA does on a machine without a sound card) the context is silent and a
// clock thread of its own mixes into nothing at the real-time rate, so players still advance,
// one-shots still end and positions still read as the time that would have been heard.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "base/result.h"
#include "platform/audio_buffer.h"
#include "platform/audio_mixer.h"
#include "platform/audio_player.h"

namespace platform {

class AudioContext {
 public:
  // Opens a new output on SDL's chosen driver (SDL_AUDIODRIVER picks one).
  static std::shared_ptr<AudioContext> Open();
  // The process's one context: the live one if any, else a newly opened one.
  static std::shared_ptr<AudioContext> Current();

  ~AudioContext();
  AudioContext(const AudioContext&) = delete;
  AudioContext& operator=(const AudioContext&) = delete;

  // True when no device is open; Reason() then says why.
  bool Silent() const { return device_ == 0; }
  const std::string& Reason() const { return reason_; }
  // The SDL driver in use ("" when silent).
  const std::string& Driver() const { return driver_; }

  // A paused one-shot player over the whole buffer, at volume 1.
  base::Result<std::shared_ptr<AudioPlayer>> NewPlayer(AudioBuffer buf);
  // A paused player that plays the buffer and then repeats frames [loopStart, loopStart +
  // loopFrames) without a gap, for good.
  base::Result<std::shared_ptr<AudioPlayer>> NewLoopPlayer(AudioBuffer buf, int64_t loopStart,
                                                           int64_t loopFrames);

  // Frames mixed so far (the output's clock) and players now in the mix.
  int64_t FramesMixed() const { return mixer_->FramesMixed(); }
  size_t Voices() const { return mixer_->Voices(); }

 private:
  AudioContext() = default;
  void openDevice();
  void startSilentClock();

  std::shared_ptr<AudioMixer> mixer_ = std::make_shared<AudioMixer>();
  uint32_t device_ = 0;  // SDL_AudioDeviceID
  bool sdlInit_ = false;
  std::string driver_;
  std::string reason_;

  std::thread clock_;
  std::mutex clockMu_;
  std::condition_variable clockCv_;
  bool clockStop_ = false;
};

}  // namespace platform
