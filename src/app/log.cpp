/*
 * Logs through base and ends the process on fatal errors.
 */
#include "app/log.h"

#include <cstdlib>

#include "app/exit_signals.h"
#include "base/log.h"

namespace app {

void LogLine(std::string_view text) { base::LogLine(text); }

void Fatal(std::string_view text) {
  LogLine(text);
  // Comes before std::exit, which never returns.
  FlushSavesForExit();
  std::exit(1);
}

}  // namespace app
