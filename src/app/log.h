// The standard logger: one line to standard error, prefixed with the local date and time
// ("2006/01/02 15:04:05 message").
#pragma once

#include <string>
#include <string_view>

#include "base/format.h"

namespace app {

void LogLine(std::string_view text);

template <class... Args>
void Logf(std::string_view format, const Args&... args) {
  LogLine(base::Sprintf(format, args...));
}

// Logs the line and ends the process with status 1. Callers first let go of everything that
// runs threads, so nothing is left running when the process ends.
[[noreturn]] void Fatal(std::string_view text);

}  // namespace app
