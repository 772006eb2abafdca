// Playing the music through the bank: one track at a time, rendered on a worker on its first play
// and kept.
#include <algorithm>
#include <chrono>
#include <cmath>

#include "sound/music_tracks.h"
#include "sound/sfx.h"

namespace sound {

// Tries the cache, then a render already in flight, and only then renders on the calling thread,
// so it can block for a whole render. An index out of range gives null; it does not wrap as in
// playMusic.
AudioBuffer sfx::trackBuffer(int index) {
  auto it = musicCache.find(index);
  if (it != musicCache.end()) return it->second;
  const auto& tracks = musicTracks();
  if (index < 0 || static_cast<size_t>(index) >= tracks.size()) return nullptr;
  AudioBuffer buf;
  if (auto job = trackJobs.find(index); job != trackJobs.end()) {
    // Blocks until the worker is done. A future gives its result once, so the job is erased and
    // the cache takes over.
    buf = job->second.get();
    trackJobs.erase(job);
  } else {
    buf = renderTrack(tracks[static_cast<size_t>(index)]);
  }
  musicCache[index] = buf;
  return buf;
}

void sfx::playMusic(int index, double volume) {
  const auto n = static_cast<int>(musicTracks().size());
  if (n == 0) return;
  stopMusic();  // whatever happens next
  // Wraps negative indexes too: with 10 tracks, -1 gives 9 and 23 gives 3.
  int i = ((index % n) + n) % n;
  if (musicCache.count(i)) {
    startMusic(i, volume);
    return;
  }
  // A track takes a few hundred milliseconds to render: never on the caller's thread.
  if (!trackJobs.count(i)) {
    const trackDef* tr = &musicTracks()[static_cast<size_t>(i)];
    // The worker keeps a pointer into the track table, so the table must stay in place until the
    // render ends.
    trackJobs[i] = std::async(std::launch::async, [tr] { return renderTrack(*tr); });
  }
  musicWant = i;
  musicWantVol = volume;
}

void sfx::startMusic(int i, double volume) {
  AudioBuffer buf = musicCache[i];
  int64_t frames = platform::AudioFrames(buf);
  if (frames == 0 || !ctx) return;
  auto p = ctx->NewLoopPlayer(buf, 0, frames);
  if (!p.ok()) return;
  (*p)->SetVolume(volume);  // clamped to [0, 1]
  (*p)->Play();
  music = *p;
  musicBPM = musicTracks()[static_cast<size_t>(i)].bpm;
}

void sfx::takeTracks() {
  for (auto it = trackJobs.begin(); it != trackJobs.end();) {
    if (it->second.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
      ++it;
      continue;
    }
    musicCache[it->first] = it->second.get();
    it = trackJobs.erase(it);
  }
  if (musicWant >= 0 && musicCache.count(musicWant)) {
    const int i = musicWant;
    // Cleared before the start, so a start that fails is not tried again on the next call.
    musicWant = -1;
    startMusic(i, musicWantVol);
  }
}

void sfx::stopMusic() {
  musicWant = -1;
  if (!music) return;
  music->Pause();
  music.reset();
}

musicBeatResult sfx::musicBeat() const {
  if (!music || !(musicBPM > 0)) return {};
  // Position in beats; 1.5 s at 70 bpm is 1.75 beats, a phase of 0.75.
  double x = music->Position() * musicBPM / 60;
  return {x - std::floor(x), true};
}

}  // namespace sound
