/*
 * Gives bounds-checked access to single pixels and turns rasters into PNG bytes and back through
 * libpng's png_image API. Decoding reads the header and checks the size before it allocates the
 * pixels. Writing a file encodes first and opens the path afterwards, so a raster that cannot be
 * encoded leaves an existing file as it was. Failures come back as error values that carry the
 * cause.
 */
#include "platform/raster.h"

#include <fcntl.h>
#include <png.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "base/format.h"

namespace platform {

Color Raster::At(int x, int y) const {
  if (x < 0 || y < 0 || x >= W || y >= H) return {};
  // The offset is worked out in size_t, so a large raster does not overflow int. With W = 3, pixel
  // (2, 1) starts at byte (1 * 3 + 2) * 4 = 20.
  const uint8_t* p = &Pix[(static_cast<size_t>(y) * W + x) * 4];
  return {p[0], p[1], p[2], p[3]};
}

void Raster::Set(int x, int y, Color c) {
  if (x < 0 || y < 0 || x >= W || y >= H) return;
  uint8_t* p = &Pix[(static_cast<size_t>(y) * W + x) * 4];
  p[0] = c.R;
  p[1] = c.G;
  p[2] = c.B;
  p[3] = c.A;
}

base::Result<Raster> DecodePNG(std::string_view bytes) {
  png_image img;
  std::memset(&img, 0, sizeof img);
  img.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&img, bytes.data(), bytes.size())) {
    return base::Error(base::Sprintf("png: %s", img.message));
  }
  if (img.width == 0 || img.height == 0 || img.width > kMaxRasterEdge || img.height > kMaxRasterEdge) {
    png_image_free(&img);
    return base::Error(base::Sprintf("png: image of %d x %d is too large", static_cast<int>(img.width),
                                     static_cast<int>(img.height)));
  }
  // Has libpng convert grey, palette or 16-bit files to 8-bit RGBA, the layout Pix holds.
  img.format = PNG_FORMAT_RGBA;
  Raster r(static_cast<int>(img.width), static_cast<int>(img.height));
  if (!png_image_finish_read(&img, nullptr, r.Pix.data(), 0, nullptr)) {
    std::string msg = img.message;
    png_image_free(&img);
    return base::Error("png: " + msg);
  }
  return r;
}

base::Result<std::string> EncodePNG(const Raster& r) {
  if (!r.Valid()) return base::Error("png: empty or malformed raster");
  png_image img;
  std::memset(&img, 0, sizeof img);
  img.version = PNG_IMAGE_VERSION;
  img.width = static_cast<png_uint_32>(r.W);
  img.height = static_cast<png_uint_32>(r.H);
  img.format = PNG_FORMAT_RGBA;
  png_alloc_size_t size = 0;
  // Without a buffer this call only works out the byte count; the second call does the writing.
  if (!png_image_write_to_memory(&img, nullptr, &size, 0, r.Pix.data(), 0, nullptr)) {
    return base::Error(base::Sprintf("png: %s", img.message));
  }
  std::string out(size, '\0');
  if (!png_image_write_to_memory(&img, out.data(), &size, 0, r.Pix.data(), 0, nullptr)) {
    return base::Error(base::Sprintf("png: %s", img.message));
  }
  out.resize(size);
  return out;
}

base::Status WritePNGFile(const std::string& path, const Raster& r) {
  auto png = EncodePNG(r);
  if (!png.ok()) return png.error();
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return base::Error(base::Sprintf("open %s: %s", path, std::strerror(errno)));
  const std::string& b = *png;
  size_t done = 0;
  while (done < b.size()) {
    // write may take only part of the bytes, so done advances by what it took.
    ssize_t n = ::write(fd, b.data() + done, b.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      // Kept before close, which may overwrite errno.
      int e = errno;
      ::close(fd);
      return base::Error(base::Sprintf("write %s: %s", path, std::strerror(e)));
    }
    done += static_cast<size_t>(n);
  }
  // A delayed write error may show up only here.
  if (::close(fd) != 0) return base::Error(base::Sprintf("close %s: %s", path, std::strerror(errno)));
  return base::Ok();
}

}  // namespace platform
