#include "app/log.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace app {

void LogLine(std::string_view text) {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y/%m/%d %H:%M:%S", &local);
  std::string line = base::Sprintf("%s %s", stamp, text);
  if (line.empty() || line.back() != '\n') line += '\n';
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

void Fatal(std::string_view text) {
  LogLine(text);
  std::exit(1);
}

}  // namespace app
