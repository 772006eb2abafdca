// GPU images: handles to a texture region that can be drawn from and drawn onto. Every draw goes to
// the current renderer (the OpenGL one while a window or offscreen context runs, or a recorder in
// tests), so screens draw the same way in the game and under test.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "base/result.h"
#include "platform/color.h"
#include "platform/geom.h"
#include "platform/raster.h"

namespace platform {

// Integer rectangle; Max is exclusive.
struct Rect {
  int MinX = 0, MinY = 0, MaxX = 0, MaxY = 0;
  int W() const { return MaxX - MinX; }
  int H() const { return MaxY - MinY; }
  bool Empty() const { return MaxX <= MinX || MaxY <= MinY; }
  Rect Intersect(const Rect& o) const;
  friend bool operator==(const Rect&, const Rect&) = default;
};

// Largest image edge; larger requests are clamped.
constexpr int kMaxImageEdge = 8192;

struct ImageState;

// One vertex of a triangle draw: destination point in the target's pixels, source point in the
// source texture's pixels (a sub-image keeps its parent's coordinates), and a colour multiplier.
struct Vertex {
  float DstX = 0, DstY = 0;
  float SrcX = 0, SrcY = 0;
  float R = 1, G = 1, B = 1, A = 1;
};

struct DrawImageOptions {
  GeoM Geo;  // maps the source's own pixels (0, 0)..(w, h) to the destination
  ColorScale Scale;
  Blend BlendMode = Blend::Normal;
  Filter Filtering = Filter::Nearest;
};

struct DrawTrianglesOptions {
  ColorMode Mode = ColorMode::Straight;
  Blend BlendMode = Blend::Normal;
  Filter Filtering = Filter::Nearest;
  bool AntiAlias = false;  // a one-pixel alpha ramp along the mesh's outer edges
};

class Image {
 public:
  Image() = default;  // no image: draws onto it and from it do nothing

  bool Valid() const { return state_ != nullptr; }
  explicit operator bool() const { return Valid(); }
  Rect Bounds() const { return bounds_; }
  int Width() const { return bounds_.W(); }
  int Height() const { return bounds_.H(); }
  // A process-unique number of the underlying texture (0 for no image); shared by sub-images.
  int ID() const;
  ImageState* State() const { return state_.get(); }

  // A view of part of this image, clipped to its bounds; it shares the pixels. Draws from it
  // never sample outside its bounds, so atlas neighbours do not bleed under linear filtering.
  Image SubImage(Rect r) const;

  // Sets every pixel of the bounds to c (premultiplied) or to transparent.
  void Fill(Color c) const;
  void Clear() const { Fill(Color{}); }
  // Replaces the bounds' pixels with W*H*4 premultiplied RGBA bytes; wrong sizes are ignored.
  void WritePixels(std::span<const uint8_t> premultiplied) const;

  void DrawImage(const Image& src, const DrawImageOptions& opts) const;
  // Indices are into vertices; an index out of range drops the whole call.
  void DrawTriangles(std::span<const Vertex> vertices, std::span<const uint16_t> indices, const Image& src,
                     const DrawTrianglesOptions& opts) const;

  // The bounds' pixels as a straight-alpha raster.
  base::Result<Raster> ReadPixels() const;

  friend bool operator==(const Image& a, const Image& b) { return a.state_ == b.state_ && a.bounds_ == b.bounds_; }

 private:
  friend Image NewImage(int w, int h);
  std::shared_ptr<ImageState> state_;
  Rect bounds_;
};

// A transparent w x h image; edges are clamped to 1..kMaxImageEdge. Works before any window
// exists: the pixels go to the GPU on first use.
Image NewImage(int w, int h);
// An image holding a straight-alpha raster, premultiplied on upload.
base::Result<Image> NewImageFromRaster(const Raster& r);

// Shared state of an image's texture. Pixels written before the texture exists wait in pending.
struct ImageState {
  int id = 0;
  int w = 0, h = 0;
  std::vector<uint8_t> pending;  // premultiplied RGBA of the whole texture, or empty (transparent)
  // OpenGL objects, valid while gen matches the live context's generation.
  unsigned tex = 0, fbo = 0;
  uint64_t gen = 0;
  ~ImageState();
};

// Premultiplies one straight-alpha channel with rounding.
inline uint8_t Premultiply(uint8_t c, uint8_t a) { return static_cast<uint8_t>((c * a + 127) / 255); }
// Turns one premultiplied RGBA pixel back into straight alpha, with rounding.
inline void UnpremultiplyPixel(const uint8_t* p, uint8_t* q) {
  uint8_t a = p[3];
  for (int k = 0; k < 3; k++) {
    int v = a == 0 ? 0 : (p[k] * 255 + a / 2) / a;
    q[k] = static_cast<uint8_t>(v > 255 ? 255 : v);
  }
  q[3] = a;
}

}  // namespace platform
