// Playing the music through the bank: one track at a time, rendered on its first play and kept.
#include <algorithm>
#include <cmath>

#include "sound/music_tracks.h"
#include "sound/sfx.h"

namespace sound {

AudioBuffer sfx::trackBuffer(int index) {
  auto it = musicCache.find(index);
  if (it != musicCache.end()) return it->second;
  const auto& tracks = musicTracks();
  if (index < 0 || static_cast<size_t>(index) >= tracks.size()) return nullptr;
  AudioBuffer buf = renderTrack(tracks[static_cast<size_t>(index)]);
  musicCache[index] = buf;
  return buf;
}

void sfx::playMusic(int index, double volume) {
  const auto n = static_cast<int>(musicTracks().size());
  if (n == 0) return;
  stopMusic();  // whatever happens next
  int i = ((index % n) + n) % n;
  AudioBuffer buf = trackBuffer(i);
  int64_t frames = platform::AudioFrames(buf);
  if (frames == 0 || !ctx) return;
  auto p = ctx->NewLoopPlayer(buf, 0, frames);
  if (!p.ok()) return;
  (*p)->SetVolume(volume);  // clamped to [0, 1]
  (*p)->Play();
  music = *p;
  musicBPM = musicTracks()[static_cast<size_t>(i)].bpm;
}

void sfx::stopMusic() {
  if (!music) return;
  music->Pause();
  music.reset();
}

musicBeatResult sfx::musicBeat() const {
  if (!music || !(musicBPM > 0)) return {};
  double x = music->Position() * musicBPM / 60;
  return {x - std::floor(x), true};
}

}  // namespace sound
