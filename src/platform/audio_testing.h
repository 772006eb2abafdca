// Helpers for tests of the audio output: capture what SDL's disk driver writes, and wait for
// the mixing thread. Header-only; not part of the library's users' interface.
#pragma once

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "base/files.h"
#include "platform/audio_buffer.h"

namespace platform {

// Points SDL at its disk driver, writing without real-time pacing into a file of a fresh
// temporary folder, until destroyed. Open contexts after making it.
struct AudioDiskCapture {
  std::filesystem::path dir;
  std::string file;

  explicit AudioDiskCapture(const std::string& tag)
      : dir(std::filesystem::temp_directory_path() / ("vexal-" + tag + "-" + std::to_string(getpid()))),
        file((dir / "out.raw").string()) {
    std::filesystem::create_directories(dir);
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", file.c_str(), 1);
    setenv("SDL_DISKAUDIODELAY", "0", 1);
  }
  ~AudioDiskCapture() {
    unsetenv("SDL_DISKAUDIOFILE");
    unsetenv("SDL_DISKAUDIODELAY");
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
  AudioDiskCapture(const AudioDiskCapture&) = delete;
  AudioDiskCapture& operator=(const AudioDiskCapture&) = delete;

  // Everything written so far (close the context first); empty when unreadable.
  AudioBytes Read() const {
    auto bytes = base::ReadFile(file, 256 << 20);
    if (!bytes.ok()) return {};
    return AudioBytes(bytes->begin(), bytes->end());
  }
};

// Polls until done() holds; false after five seconds.
template <class F>
bool AudioWaitFor(F done) {
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

}  // namespace platform
