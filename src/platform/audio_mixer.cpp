#include "platform/audio_mixer.h"

#include <algorithm>
#include <cmath>

namespace platform {

namespace {

// A one-shot that will not be heard again, even when started again.
void endOneShot(AudioVoice& v) {
  v.playing.store(false);
  v.dropped = true;
}

}  // namespace

bool AudioMixer::makeRoom(const AudioVoice& v) {
  if (voices_.size() < kMaxVoices) return true;
  // In start order, so that a strict comparison keeps the oldest of equally quiet ones.
  auto quietest = voices_.end();
  for (auto it = voices_.begin(); it != voices_.end(); ++it) {
    if ((*it)->loop) continue;
    if (quietest == voices_.end() || (*it)->volume.load() < (*quietest)->volume.load()) quietest = it;
  }
  if (quietest == voices_.end()) return false;
  if (!v.loop && v.volume.load() < (*quietest)->volume.load()) return false;
  endOneShot(**quietest);
  voices_.erase(quietest);
  return true;
}

void AudioMixer::Start(const std::shared_ptr<AudioVoice>& v) {
  std::lock_guard<std::mutex> lock(mu_);
  if (v->playing.load()) return;
  // A finished one-shot stays finished.
  if (!v->loop && (v->dropped || v->cursor.load() >= v->frames)) return;
  if (!makeRoom(*v)) {
    if (!v->loop) endOneShot(*v);
    return;
  }
  // A (re)started voice begins at its set volume rather than ramping from the old one.
  v->applied = v->volume.load();
  v->playing.store(true);
  voices_.push_back(v);
}

void AudioMixer::Stop(const std::shared_ptr<AudioVoice>& v) {
  std::lock_guard<std::mutex> lock(mu_);
  v->playing.store(false);
  auto it = std::find(voices_.begin(), voices_.end(), v);
  if (it != voices_.end()) voices_.erase(it);
}

size_t AudioMixer::Voices() const {
  std::lock_guard<std::mutex> lock(mu_);
  return voices_.size();
}

void AudioMixer::Mix(uint8_t* out, int frames) {
  while (frames > 0) {
    int n = std::min(frames, kChunk);
    mixChunk(out, n);
    out += static_cast<size_t>(n) * kAudioBytesPerFrame;
    frames -= n;
  }
}

void AudioMixer::mixChunk(uint8_t* out, int frames) {
  std::lock_guard<std::mutex> lock(mu_);
  std::fill(acc_, acc_ + frames * kAudioChannels, 0.0f);
  for (auto& v : voices_) {
    const AudioBytes& b = *v->buf;
    // Volumes change once per update; ramping across the chunk avoids zipper clicks.
    float from = v->applied;
    float to = v->volume.load();
    float step = (to - from) / static_cast<float>(frames);
    int64_t cur = v->cursor.load();
    for (int i = 0; i < frames; i++) {
      if (cur >= v->loopEnd) {
        if (!v->loop) break;
        cur = v->loopStart;
      }
      float vol = from + step * static_cast<float>(i + 1);
      acc_[2 * i] += vol * static_cast<float>(AudioSample(b, cur, 0));
      acc_[2 * i + 1] += vol * static_cast<float>(AudioSample(b, cur, 1));
      cur++;
    }
    if (v->loop && cur >= v->loopEnd) cur = v->loopStart;
    v->applied = to;
    v->cursor.store(cur);
    if (!v->loop && cur >= v->loopEnd) v->playing.store(false);
  }
  // Ended one-shots leave the list in place, keeping the others' order.
  voices_.erase(std::remove_if(voices_.begin(), voices_.end(),
                               [](const std::shared_ptr<AudioVoice>& v) { return !v->playing.load(); }),
                voices_.end());
  for (int i = 0; i < frames * kAudioChannels; i++) {
    float s = std::clamp(std::nearbyint(acc_[i]), -32768.0f, 32767.0f);
    PutAudioSample(out + 2 * i, static_cast<int16_t>(s));
  }
  framesMixed_.fetch_add(frames);
}

}  // namespace platform
