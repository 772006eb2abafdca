#include "maps/image.h"

#include <png.h>

#include <cstdio>
#include <cstring>

#include "base/format.h"

namespace maps {

Image Image::New(int w, int h) {
  Image img;
  img.Width = w;
  img.Height = h;
  img.Pix.assign(static_cast<size_t>(w) * static_cast<size_t>(h) * 4, 0);
  return img;
}

namespace {

// libpng reports errors by longjmp: the functions that call it hold nothing with a destructor,
// and the pixels they fill were allocated before.
struct pngInput {
  const uint8_t* data;
  size_t size;
  size_t at;
  char message[160];
};

void readBytes(png_structp png, png_bytep out, png_size_t n) {
  auto* in = static_cast<pngInput*>(png_get_io_ptr(png));
  if (n > in->size - in->at) png_error(png, "truncated file");
  std::memcpy(out, in->data + in->at, n);
  in->at += n;
}

void onError(png_structp png, png_const_charp msg) {
  auto* in = static_cast<pngInput*>(png_get_error_ptr(png));
  std::snprintf(in->message, sizeof in->message, "%s", msg);
  png_longjmp(png, 1);
}

void onWarning(png_structp, png_const_charp) {}

// The picture's size, from its header; nothing is allocated for the pixels yet.
bool readHeader(png_structp png, png_infop info, png_uint_32* w, png_uint_32* h) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_read_info(png, info);
  *w = png_get_image_width(png, info);
  *h = png_get_image_height(png, info);
  return true;
}

// Turns every colour type into 8-bit RGBA as stored (no gamma or colour-space conversion; a
// 16-bit channel keeps its high byte) and reads the rows into pix, w x h x 4 bytes.
bool readPixels(png_structp png, png_infop info, uint8_t* pix, png_uint_32 w, png_uint_32 h) {
  if (setjmp(png_jmpbuf(png))) return false;
  const int depth = png_get_bit_depth(png, info);
  const int colour = png_get_color_type(png, info);
  if (colour == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
  if (colour == PNG_COLOR_TYPE_GRAY && depth < 8) png_set_expand_gray_1_2_4_to_8(png);
  const bool keyed = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
  if (keyed) png_set_tRNS_to_alpha(png);
  if (depth == 16) png_set_strip_16(png);
  if (colour == PNG_COLOR_TYPE_GRAY || colour == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(png);
  if (!(colour & PNG_COLOR_MASK_ALPHA) && !keyed) png_set_filler(png, 0xff, PNG_FILLER_AFTER);
  const int passes = png_set_interlace_handling(png);
  png_read_update_info(png, info);
  const size_t stride = static_cast<size_t>(w) * 4;
  if (png_get_rowbytes(png, info) != stride) png_error(png, "unexpected row layout");
  for (int pass = 0; pass < passes; pass++) {
    for (png_uint_32 y = 0; y < h; y++) png_read_row(png, pix + y * stride, nullptr);
  }
  png_read_end(png, info);
  return true;
}

}  // namespace

base::Result<Image> DecodePNG(std::string_view bytes) {
  if (bytes.size() < 8 || png_sig_cmp(reinterpret_cast<png_const_bytep>(bytes.data()), 0, 8) != 0) {
    return base::Error("png: not a PNG file");
  }
  pngInput in{reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), 8, {}};
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &in, onError, onWarning);
  if (!png) return base::Error("png: out of memory");
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    return base::Error("png: out of memory");
  }
  png_set_read_fn(png, &in, readBytes);
  png_set_sig_bytes(png, 8);
  // The pixel budget below is what bounds a picture; libpng's own side limit would refuse
  // tall atlases that fit it.
  png_set_user_limits(png, PNG_UINT_31_MAX, PNG_UINT_31_MAX);
  png_uint_32 w = 0, h = 0;
  if (!readHeader(png, info, &w, &h)) {
    png_destroy_read_struct(&png, &info, nullptr);
    return base::Error(base::Sprintf("png: %s", in.message));
  }
  if (w == 0 || h == 0 || static_cast<uint64_t>(w) * h > static_cast<uint64_t>(kMaxImagePixels)) {
    png_destroy_read_struct(&png, &info, nullptr);
    return base::Error(base::Sprintf("png: image of %d x %d pixels is too large (at most %d pixels)", w, h,
                                     kMaxImagePixels));
  }
  Image img = Image::New(static_cast<int>(w), static_cast<int>(h));
  const bool ok = readPixels(png, info, img.Pix.data(), w, h);
  png_destroy_read_struct(&png, &info, nullptr);
  if (!ok) return base::Error(base::Sprintf("png: %s", in.message));
  return img;
}

std::string EncodePNG(const Image& img) {
  if (img.Width <= 0 || img.Height <= 0) return {};
  png_image png;
  std::memset(&png, 0, sizeof png);
  png.version = PNG_IMAGE_VERSION;
  png.width = static_cast<png_uint_32>(img.Width);
  png.height = static_cast<png_uint_32>(img.Height);
  png.format = PNG_FORMAT_RGBA;
  png_alloc_size_t size = 0;
  if (!png_image_write_get_memory_size(png, size, 0, img.Pix.data(), 0, nullptr)) {
    png_image_free(&png);
    return {};
  }
  std::string out(size, '\0');
  if (!png_image_write_to_memory(&png, out.data(), &size, 0, img.Pix.data(), 0, nullptr)) {
    png_image_free(&png);
    return {};
  }
  out.resize(size);
  return out;
}

}  // namespace maps
