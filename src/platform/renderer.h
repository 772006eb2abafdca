// The drawing back end behind images and vector shapes: the OpenGL renderer or a recorder.
#pragma once

#include <span>
#include <string_view>

#include "base/result.h"
#include "platform/image.h"

namespace platform {

class Face;
struct PathData;

class Renderer {
 public:
  virtual ~Renderer() = default;
  virtual void Fill(const Image& dst, Color c) = 0;
  virtual void WritePixels(const Image& dst, std::span<const uint8_t> premultiplied) = 0;
  virtual void DrawImage(const Image& dst, const Image& src, const DrawImageOptions& o) = 0;
  virtual void DrawTriangles(const Image& dst, std::span<const Vertex> v, std::span<const uint16_t> idx,
                             const Image& src, const DrawTrianglesOptions& o) = 0;
  // Vector shapes; colours count as premultiplied.
  virtual void FillRect(const Image& dst, float x, float y, float w, float h, Color c, bool aa) = 0;
  virtual void StrokeRect(const Image& dst, float x, float y, float w, float h, float width, Color c, bool aa) = 0;
  virtual void FillCircle(const Image& dst, float cx, float cy, float r, Color c, bool aa) = 0;
  virtual void StrokeCircle(const Image& dst, float cx, float cy, float r, float width, Color c, bool aa) = 0;
  virtual void StrokeLine(const Image& dst, float x0, float y0, float x1, float y1, float width, Color c,
                          bool aa) = 0;
  virtual void FillPath(const Image& dst, const PathData& path, Color c, bool aa) = 0;
  // Text with its baseline's left end at (x, y); colour premultiplied.
  virtual void DrawText(const Image& dst, std::string_view text, const Face& face, int x, int y, Color c) = 0;
  virtual base::Result<Raster> ReadPixels(const Image& img) = 0;
};

// The renderer draws go to, or null when none runs (draws are then dropped; Fill and
// WritePixels still set the pixels an image will upload).
Renderer* CurrentRenderer();

// Makes r current for its lifetime, then restores the previous one.
class ScopedRenderer {
 public:
  explicit ScopedRenderer(Renderer* r);
  ~ScopedRenderer();
  ScopedRenderer(const ScopedRenderer&) = delete;
  ScopedRenderer& operator=(const ScopedRenderer&) = delete;

 private:
  Renderer* prev_;
};

}  // namespace platform

namespace platform::detail {
// CPU copies of an image's pixels for images not on the GPU (and for the recorder).
void CpuFill(const Image& dst, Color c);
void CpuWrite(const Image& dst, std::span<const uint8_t> premultiplied);
Raster CpuRead(const Image& img);
}  // namespace platform::detail
