/*
 * Starting and stopping go through the shared mixer, while the volume, the playing state and the
 * cursor are atomics of the voice, read and written here directly.
 */
#include "platform/audio_player.h"

#include <cmath>

namespace platform {

AudioPlayer::AudioPlayer(std::shared_ptr<AudioMixer> mixer, std::shared_ptr<AudioVoice> voice)
    : mixer_(std::move(mixer)), voice_(std::move(voice)) {}

AudioPlayer::~AudioPlayer() {
  if (voice_->loop) mixer_->Stop(voice_);
}

void AudioPlayer::Play() { mixer_->Start(voice_); }

void AudioPlayer::Pause() { mixer_->Stop(voice_); }

bool AudioPlayer::IsPlaying() const { return voice_->playing.load(); }

void AudioPlayer::SetVolume(double v) {
  // NaN fails every comparison, so this negated test catches it where v <= 0 would not.
  if (!(v > 0)) v = 0;  // NaN too
  if (v > 1) v = 1;
  voice_->volume.store(static_cast<float>(v));
}

double AudioPlayer::Volume() const { return voice_->volume.load(); }

double AudioPlayer::Position() const {
  return static_cast<double>(voice_->cursor.load()) / kAudioSampleRate;
}

}  // namespace platform
