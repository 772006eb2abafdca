/*
 * Checks the PNG round trip, the refusal of bad or oversized input, file writing, and the
 * premultiplying done when a raster becomes an image. The oversized case needs no huge file: the
 * two helpers patch the header of a real 1 x 1 PNG so that it claims other dimensions.
 */
#include "platform/raster.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "base/files.h"
#include "platform/image.h"
#include "platform/recorder.h"

namespace platform {
namespace {

// The bitwise CRC-32 that PNG chunks carry. 0u - (c & 1) is all ones when the low bit is set and
// zero otherwise, so the polynomial is mixed in without a branch.
uint32_t Crc32(const std::string& s, size_t from, size_t n) {
  uint32_t c = 0xFFFFFFFFu;
  for (size_t i = from; i < from + n; i++) {
    c ^= static_cast<uint8_t>(s[i]);
    for (int k = 0; k < 8; k++) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1)));
  }
  return ~c;
}

// Most significant byte first, as PNG stores integers: 20000 is 0x4E20 and becomes 00 00 4E 20.
// The string must already reach past at + 3.
void PutBE32(std::string& s, size_t at, uint32_t v) {
  for (int k = 0; k < 4; k++) s[at + k] = static_cast<char>(v >> (24 - 8 * k));
}

TEST(Raster, PNGRoundTripsStraightAlpha) {
  Raster r(3, 2);
  r.Set(0, 0, Color{255, 130, 30, 200});
  r.Set(2, 1, Color{1, 2, 3, 4});
  auto png = EncodePNG(r);
  ASSERT_TRUE(png.ok());
  auto back = DecodePNG(*png);
  ASSERT_TRUE(back.ok()) << back.error().Text();
  EXPECT_EQ(back->W, 3);
  EXPECT_EQ(back->H, 2);
  EXPECT_EQ(back->Pix, r.Pix);
  EXPECT_FALSE(EncodePNG(Raster()).ok());
}

TEST(Raster, BadOrOversizedPNGsAreRefusedBeforeDecoding) {
  EXPECT_FALSE(DecodePNG("").ok());
  auto garbage = DecodePNG("not a png at all");
  ASSERT_FALSE(garbage.ok());
  EXPECT_EQ(garbage.error().Text().rfind("png: ", 0), 0u);
  // A valid header that claims 20000 x 20000 pixels.
  auto png = EncodePNG(Raster(1, 1));
  ASSERT_TRUE(png.ok());
  std::string big = *png;
  PutBE32(big, 16, 20000);
  PutBE32(big, 20, 20000);
  // After the 8-byte signature and 4-byte length, the type starts at 12, the width at 16 and the
  // height at 20. Type and data are 4 + 13 = 17 bytes, so the checksum sits at 29. Left stale, it
  // would make libpng reject the header before the size check is reached.
  PutBE32(big, 29, Crc32(big, 12, 17));  // IHDR type and data
  auto r = DecodePNG(big);
  ASSERT_FALSE(r.ok());
  EXPECT_NE(r.error().Text().find("too large"), std::string::npos) << r.error().Text();
}

TEST(Raster, WritesPNGFilesAndReportsUnwritablePaths) {
  std::string dir = std::filesystem::temp_directory_path() / "vexal-raster-XXXXXX";
  // mkdtemp replaces the X's in place, so dir holds the real name afterwards.
  ASSERT_NE(mkdtemp(dir.data()), nullptr);
  std::string path = std::string(dir) + "/shot.png";
  Raster r(2, 2);
  r.Set(1, 1, Color{9, 8, 7, 255});
  ASSERT_TRUE(WritePNGFile(path, r).ok());
  ASSERT_TRUE(WritePNGFile(path, r).ok());  // truncates an existing file
  auto bytes = base::ReadFile(path);
  ASSERT_TRUE(bytes.ok());
  auto back = DecodePNG(*bytes);
  ASSERT_TRUE(back.ok());
  EXPECT_EQ(back->At(1, 1), (Color{9, 8, 7, 255}));
  // O_CREAT makes the file but not its parent directory, so open fails.
  auto bad = WritePNGFile(std::string(dir) + "/missing/shot.png", r);
  ASSERT_FALSE(bad.ok());
  EXPECT_NE(bad.error().Text().find("missing/shot.png"), std::string::npos);
  unlink(path.c_str());
  rmdir(dir.c_str());
}

TEST(Raster, ImagesPremultiplyOnUploadAndRejectMalformedRasters) {
  Recorder rec;  // keeps the pixels on the CPU side, where they can be inspected
  ScopedRenderer scope(&rec);
  Raster r(2, 1);
  r.Set(0, 0, Color{255, 130, 30, 200});
  r.Set(1, 0, Color{255, 255, 255, 0});
  auto img = NewImageFromRaster(r);
  ASSERT_TRUE(img.ok());
  const std::vector<uint8_t>& pm = img->State()->pending;
  ASSERT_EQ(pm.size(), 8u);
  // Colour times alpha over 255, rounded: 130 * 200 / 255 = 101.96 gives 102, and 30 * 200 / 255 =
  // 23.5 gives 24.
  EXPECT_EQ((Color{pm[0], pm[1], pm[2], pm[3]}), (Color{200, 102, 24, 200}));
  EXPECT_EQ((Color{pm[4], pm[5], pm[6], pm[7]}), (Color{}));
  Raster broken(2, 2);
  // Leaves 15 bytes where 2 x 2 pixels need 16.
  broken.Pix.pop_back();
  EXPECT_FALSE(NewImageFromRaster(broken).ok());
  EXPECT_FALSE(NewImageFromRaster(Raster()).ok());
}

}  // namespace
}  // namespace platform
