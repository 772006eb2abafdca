// A fuzz target's verdict on one input: an empty reason passes, any other aborts with it.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

namespace fuzzcheck {

inline int Verdict(const std::string& why) {
  if (!why.empty()) {
    std::fprintf(stderr, "%s\n", why.c_str());
    std::abort();
  }
  return 0;
}

}  // namespace fuzzcheck
