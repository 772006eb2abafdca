// Compares a drawn image with a committed PNG under src/render/testdata, or rewrites the PNG when
// VEXAL_UPDATE_GOLDEN is set. llvmpipe repeats exactly: no channel differed between runs, thread
// counts, vector widths, or the Release and the sanitizer Debug builds. The default lets a channel
// be off by one (a rounding step on another CPU) and none by more, so any drawing change shows.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "base/files.h"
#include "platform/raster.h"

namespace render {

// The pixels of r inside (x, y, w, h) made transparent black: a part of a picture that shows the
// time things took is left out of a comparison.
inline platform::Raster blanked(platform::Raster r, int x, int y, int w, int h) {
  for (int j = std::max(y, 0); j < std::min(y + h, r.H); j++) {
    for (int i = std::max(x, 0); i < std::min(x + w, r.W); i++) r.Set(i, j, platform::Color{0, 0, 0, 0});
  }
  return r;
}

// Channels off by more than delta count as off; fewer than allowed of them pass.
inline void expectGoldenPNG(const platform::Raster& got, const std::string& name, int delta = 1,
                            int allowed = 1) {
  const std::string path = std::string(VEXAL_SOURCE_DIR) + "/src/render/testdata/" + name;
  if (std::getenv("VEXAL_UPDATE_GOLDEN")) {
    ASSERT_TRUE(platform::WritePNGFile(path, got).ok());
    GTEST_SKIP() << "rewrote " << path;
  }
  auto bytes = base::ReadFile(path, 8 << 20);
  ASSERT_TRUE(bytes.ok()) << bytes.error().Text();
  auto want = platform::DecodePNG(*bytes);
  ASSERT_TRUE(want.ok());
  ASSERT_EQ(want->W, got.W);
  ASSERT_EQ(want->H, got.H);
  int off = 0, most = 0;
  for (size_t i = 0; i < got.Pix.size(); i++) {
    const int d = std::abs(got.Pix[i] - want->Pix[i]);
    off += d > delta;
    most = std::max(most, d);
  }
  EXPECT_LT(off, allowed) << "channels of " << path << " off by more than " << delta << " (at most " << most
                          << "); after an intended change, rewrite it with VEXAL_UPDATE_GOLDEN=1";
}

}  // namespace render
