/*
 * Stamps a message with the local time and writes it to standard error in one fwrite.
 */
#include "base/log.h"

#include <cstdio>
#include <ctime>
#include <string>

#include "base/format.h"

namespace base {

void LogLine(std::string_view text) {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y/%m/%d %H:%M:%S", &local);
  // text goes in as an argument, not as the format, so a % inside it stays literal.
  std::string line = Sprintf("%s %s", stamp, text);
  if (line.empty() || line.back() != '\n') line += '\n';
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

}  // namespace base
