// Ending by a signal (Ctrl+C, the terminal closing, kill): the process still ends by that signal,
// as it always has, but first the local save's writer writes what it was handed, so a kill or a
// purchase a moment before is not lost.
#pragma once

#include <chrono>

namespace app {

// How long an exit waits for the saves still being written.
inline constexpr std::chrono::seconds kExitFlushWait{5};

// Catches SIGINT, SIGTERM and SIGHUP (unless ignored, as under nohup) for the rest of the
// process. Called once, first thing in main.
void CatchExitSignals();

// Waits for the saves still being written, kExitFlushWait at most: for exits that run no
// destructors.
void FlushSavesForExit();

}  // namespace app
