// The one PCM format of the audio output: 44,100 frames a second, two channels, 16-bit signed
// little-endian samples interleaved left then right (4 bytes a frame). Buffers are written once
// and then shared read-only by any number of players, on the frame thread and the mixing thread.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace platform {

inline constexpr int kAudioSampleRate = 44100;
inline constexpr int kAudioChannels = 2;
inline constexpr int kAudioBytesPerFrame = 4;

using AudioBytes = std::vector<uint8_t>;
// Null and an empty vector both mean "no sound".
using AudioBuffer = std::shared_ptr<const AudioBytes>;

// Whole frames in a buffer (a trailing partial frame is ignored); 0 for null.
inline int64_t AudioFrames(const AudioBuffer& b) {
  return b ? static_cast<int64_t>(b->size() / kAudioBytesPerFrame) : 0;
}

// Sample ch (0 left, 1 right) of frame i; the caller keeps i in range.
inline int16_t AudioSample(const AudioBytes& b, int64_t i, int ch) {
  size_t at = static_cast<size_t>(i) * kAudioBytesPerFrame + static_cast<size_t>(ch) * 2;
  return static_cast<int16_t>(static_cast<uint16_t>(b[at]) | static_cast<uint16_t>(b[at + 1]) << 8);
}

inline void PutAudioSample(uint8_t* at, int16_t v) {
  auto u = static_cast<uint16_t>(v);
  at[0] = static_cast<uint8_t>(u & 0xff);
  at[1] = static_cast<uint8_t>(u >> 8);
}

}  // namespace platform
