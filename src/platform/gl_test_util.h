// Shared offscreen context for the tests that draw on the GPU: made once per test program; the
// tests skip when no display is available, and fail under CI=true (CI runs them under xvfb-run).
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "base/testing.h"
#include "platform/game.h"

namespace platform::testing {

// The context is kept to the end of the process on purpose: closing it unloads the GL driver,
// whose leftovers the leak checker could then no longer attribute.
inline OffscreenContext* SharedContext() {
  static OffscreenContext* ctx = [] {
    OffscreenContext* c = nullptr;
    if (!std::getenv("DISPLAY")) return c;
    if (!std::getenv("MESA_SHADER_CACHE_DIR")) {
      static std::string dir = std::filesystem::temp_directory_path() / "vexal-mesa-XXXXXX";
      if (mkdtemp(dir.data())) setenv("MESA_SHADER_CACHE_DIR", dir.c_str(), 1);
    }
    auto r = OffscreenContext::New();
    if (r.ok()) c = r->release();
    return c;
  }();
  return ctx;
}

}  // namespace platform::testing

// Skips (fails under CI) the test when there is no GPU context to draw with.
#define REQUIRE_GL() \
  VEXAL_NEEDS(::platform::testing::SharedContext(), "no display: run under xvfb-run -a to draw on the GPU")
