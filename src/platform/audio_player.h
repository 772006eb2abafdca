// A player: one sound over a shared buffer, started, paused and turned up or down from the frame
// thread while the mixing thread reads it.
#pragma once

#include <memory>

#include "platform/audio_mixer.h"

namespace platform {

class AudioPlayer {
 public:
  AudioPlayer(std::shared_ptr<AudioMixer> mixer, std::shared_ptr<AudioVoice> voice);
  // A looping player stops with its last handle (it would never end otherwise); a one-shot that
  // plays keeps playing to its end.
  ~AudioPlayer();
  AudioPlayer(const AudioPlayer&) = delete;
  AudioPlayer& operator=(const AudioPlayer&) = delete;

  // Starts or resumes from the current position. A one-shot that has ended stays silent.
  void Play();
  // Silences the player from the next mixed buffer on, keeping its position.
  void Pause();
  bool IsPlaying() const;

  // Clamped to [0, 1]; NaN gives 0. Takes effect within one device buffer.
  void SetVolume(double v);
  double Volume() const;

  // The time heard so far, in seconds: mixed frames, measured inside the loop for a looping
  // player (so it runs from 0 to the loop's end and starts over).
  double Position() const;
  bool Looping() const { return voice_->loop; }

 private:
  std::shared_ptr<AudioMixer> mixer_;
  std::shared_ptr<AudioVoice> voice_;
};

}  // namespace platform
