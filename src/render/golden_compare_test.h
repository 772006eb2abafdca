// Compares a drawn image with a committed PNG under src/render/testdata, or rewrites the PNG when
// VEXAL_UPDATE_GOLDEN is set. llvmpipe repeats exactly; the tolerance absorbs driver differences
// at anti-aliased edges.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "base/files.h"
#include "platform/raster.h"

namespace render {

// Channels off by more than delta count as off; fewer than allowed of them pass.
inline void expectGoldenPNG(const platform::Raster& got, const std::string& name, int delta = 24,
                            int allowed = 200) {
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
  int off = 0;
  for (size_t i = 0; i < got.Pix.size(); i++) off += std::abs(got.Pix[i] - want->Pix[i]) > delta;
  EXPECT_LT(off, allowed) << "channels of " << path << " off by more than " << delta;
}

}  // namespace render
