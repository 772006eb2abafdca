#include "app/log.h"

#include <cstdlib>

#include "base/log.h"

namespace app {

void LogLine(std::string_view text) { base::LogLine(text); }

void Fatal(std::string_view text) {
  LogLine(text);
  std::exit(1);
}

}  // namespace app
