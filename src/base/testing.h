// What a test needs of the machine (a display, Xvfb, xdotool): a developer's machine without it
// skips the test, but CI (CI=true) fails it, so a runner that lost a tool cannot stay green by
// quietly running fewer tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string_view>

namespace base::testing {

inline bool UnderCI() {
  const char* ci = std::getenv("CI");
  return ci && std::string_view(ci) == "true";
}

}  // namespace base::testing

// Skips (fails under CI=true) the test when cond is false; `why` is streamed into the message.
#define VEXAL_NEEDS(cond, why)                                                          \
  do {                                                                                  \
    if (!(cond)) {                                                                      \
      if (::base::testing::UnderCI()) {                                                 \
        GTEST_FAIL() << why << " (CI=true: a test that cannot run fails, never skips)"; \
      } else {                                                                          \
        GTEST_SKIP() << why;                                                            \
      }                                                                                 \
    }                                                                                   \
  } while (0)
