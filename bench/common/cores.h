// Cores named as a command line names them ("2-7", "0,1", "2,4,6"), for benches that pin their
// sides apart.
#pragma once

#include <sched.h>

#include <algorithm>
#include <cstdlib>
#include <string>

namespace benchcommon {

// The set of cores text names; false when it names none.
inline bool ParseCores(const std::string& text, cpu_set_t& set) {
  CPU_ZERO(&set);
  size_t at = 0;
  while (at < text.size()) {
    const size_t end = std::min(text.find(',', at), text.size());
    const std::string part = text.substr(at, end - at);
    const size_t dash = part.find('-');
    const int lo = std::atoi(part.c_str());
    const int hi = dash == std::string::npos ? lo : std::atoi(part.c_str() + dash + 1);
    for (int c = lo; c <= hi && c < CPU_SETSIZE; c++) CPU_SET(c, &set);
    at = end + 1;
  }
  return CPU_COUNT(&set) > 0;
}

}  // namespace benchcommon
