/*
 * Samples a generator at each frame's start time and writes the result as 16-bit samples into a
 * buffer sized beforehand.
 */
#include "sound/sfx_synth.h"

#include <algorithm>
#include <cmath>

#include "base/numconv.h"

namespace sound {

int64_t sfxFrames(double seconds) {
  return base::SaturateCast<int64_t>(seconds * platform::kAudioSampleRate);
}

platform::AudioBuffer synth(const sfxGen& gen, double seconds) {
  // A negative length gives an empty buffer instead of wrapping to a huge size_t.
  int64_t n = std::max<int64_t>(sfxFrames(seconds), 0);
  auto buf = std::make_shared<platform::AudioBytes>(static_cast<size_t>(n) * platform::kAudioBytesPerFrame);
  uint8_t* out = buf->data();
  for (int64_t i = 0; i < n; i++) {
    double t = static_cast<double>(i) / platform::kAudioSampleRate;
    double s = gen(t);
    // NaN must go first: it compares false with both bounds, so clamp would pass it on.
    if (std::isnan(s)) s = 0;
    s = std::clamp(s, -1.0, 1.0);
    auto v = base::SaturateCast<int16_t>(s * 32767);
    platform::PutAudioSample(out, v);
    platform::PutAudioSample(out + 2, v);
    out += platform::kAudioBytesPerFrame;
  }
  return buf;
}

}  // namespace sound
