/*
 * Connects the mixer to an SDL output device or, when none opens, to a thread that mixes at the
 * same rate and discards the result. Open settles which of the two drives the mixer, so a context
 * never has both. Players are handed the mixer and not the context, so holding one does not keep
 * the output open.
 */
#include "platform/audio_context.h"

#include <SDL2/SDL.h>

#include <chrono>
#include <vector>

#include "base/format.h"
#include "platform/keep_loaded.h"

namespace platform {

namespace {

// SDL passes the length in bytes: 2048 bytes at 4 a frame are 512 frames.
void mixCallback(void* userdata, Uint8* stream, int len) {
  static_cast<AudioMixer*>(userdata)->Mix(stream, len / kAudioBytesPerFrame);
}

// The process's context, kept weakly so that it closes with its last user.
std::mutex currentMu;
// Allocated once and never freed, so it stays usable during static destruction. Callers hold
// currentMu.
std::weak_ptr<AudioContext>& current() {
  static auto& c = *new std::weak_ptr<AudioContext>();
  return c;
}

}  // namespace

std::shared_ptr<AudioContext> AudioContext::Open() {
  std::shared_ptr<AudioContext> c(new AudioContext());
  c->openDevice();
  if (c->Silent()) c->startSilentClock();
  return c;
}

// The lock is held across Open, so two threads arriving together cannot open two outputs.
std::shared_ptr<AudioContext> AudioContext::Current() {
  std::lock_guard<std::mutex> lock(currentMu);
  auto c = current().lock();
  if (!c) {
    c = Open();
    current() = c;
  }
  return c;
}

void AudioContext::openDevice() {
  // SDL's audio brings up its event subsystem, which would otherwise take over SIGINT and SIGTERM
  // and turn them into events nobody reads: Ctrl+C would stop ending the game.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    reason_ = base::Sprintf("audio init: %s", SDL_GetError());
    return;
  }
  sdlInit_ = true;
  SDL_AudioSpec want{};
  want.freq = kAudioSampleRate;
  want.format = AUDIO_S16LSB;
  want.channels = kAudioChannels;
  want.samples = 512;  // 11.6 ms: effects follow their events within about one update
  want.callback = mixCallback;
  want.userdata = mixer_.get();
  SDL_AudioSpec have{};
  // No changes allowed: SDL converts to whatever the device wants.
  SDL_AudioDeviceID dev = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  if (dev == 0) {
    reason_ = base::Sprintf("open audio device: %s", SDL_GetError());
    // Undone here and the flag cleared, so the destructor does not quit the subsystem a second
    // time.
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    sdlInit_ = false;
    return;
  }
  device_ = dev;
  KeepLoadedLibraries();  // those the audio driver brought
  const char* name = SDL_GetCurrentAudioDriver();
  driver_ = name ? name : "";
  // SDL opens devices paused; callbacks start only here, once the fields are set.
  SDL_PauseAudioDevice(dev, 0);
}

void AudioContext::startSilentClock() {
  clock_ = std::thread([this] {
    using clock = std::chrono::steady_clock;
    auto start = clock::now();
    std::vector<uint8_t> sink(static_cast<size_t>(4096) * kAudioBytesPerFrame);
    std::unique_lock<std::mutex> lock(clockMu_);
    while (!clockStop_) {
      clockCv_.wait_for(lock, std::chrono::milliseconds(10));
      if (clockStop_) break;
      auto elapsed = std::chrono::duration_cast<std::chrono::microseconds>(clock::now() - start);
      // Counted from the start time, not per wake-up, so late or early wake-ups do not add up to
      // drift: 10 ms in, 441 frames are due less those already mixed.
      int64_t due = elapsed.count() * kAudioSampleRate / 1000000 - mixer_->FramesMixed();
      while (due > 0) {
        int n = due > 4096 ? 4096 : static_cast<int>(due);
        mixer_->Mix(sink.data(), n);
        due -= n;
      }
    }
  });
}

AudioContext::~AudioContext() {
  // The callback holds a bare pointer to the mixer, so the device must close before mixer_ is
  // destroyed.
  if (device_ != 0) SDL_CloseAudioDevice(device_);  // waits for a running callback
  if (sdlInit_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
  if (clock_.joinable()) {
    {
      // Set under the lock, so the clock thread cannot miss the change between its check and its
      // wait.
      std::lock_guard<std::mutex> lock(clockMu_);
      clockStop_ = true;
    }
    clockCv_.notify_all();
    clock_.join();
  }
}

base::Result<std::shared_ptr<AudioPlayer>> AudioContext::NewPlayer(AudioBuffer buf) {
  if (!buf) return base::Error("audio: no buffer");
  auto v = std::make_shared<AudioVoice>();
  // Counted before buf is moved from.
  v->frames = AudioFrames(buf);
  v->loopEnd = v->frames;
  v->buf = std::move(buf);
  return std::make_shared<AudioPlayer>(mixer_, std::move(v));
}

base::Result<std::shared_ptr<AudioPlayer>> AudioContext::NewLoopPlayer(AudioBuffer buf,
                                                                      int64_t loopStart,
                                                                      int64_t loopFrames) {
  if (!buf) return base::Error("audio: no buffer");
  int64_t frames = AudioFrames(buf);
  // Subtracting avoids overflow in loopStart + loopFrames. With 10 frames, 5+5 fits, but 5+6 fails
  // as 5 > 4; an empty buffer always fails.
  if (loopFrames <= 0 || loopStart < 0 || loopStart > frames - loopFrames) {
    return base::Error(base::Sprintf("audio: loop %d+%d outside %d frames", loopStart, loopFrames, frames));
  }
  auto v = std::make_shared<AudioVoice>();
  v->frames = frames;
  v->loop = true;
  v->loopStart = loopStart;
  v->loopEnd = loopStart + loopFrames;
  v->buf = std::move(buf);
  return std::make_shared<AudioPlayer>(mixer_, std::move(v));
}

}  // namespace platform
