// A renderer that draws nothing and logs every call, for tests of screens without a GPU.
// Make it current with ScopedRenderer (or Recorder::Scope) and draw onto any image.
#pragma once

#include <string>
#include <vector>

#include "platform/renderer.h"
#include "platform/vector.h"

namespace platform {

enum class CallOp {
  Fill, WritePixels, DrawImage, DrawTriangles,
  FillRect, StrokeRect, FillCircle, StrokeCircle, StrokeLine, FillPath, DrawText,
};

struct Call {
  CallOp Op = CallOp::Fill;
  int Dst = 0, Src = 0;  // image ids (Image::ID)
  Rect DstBounds, SrcBounds;
  DrawImageOptions ImageOpts;        // DrawImage
  DrawTrianglesOptions TriangleOpts; // DrawTriangles
  std::vector<Vertex> Vertices;      // DrawTriangles
  std::vector<uint16_t> Indices;
  Color Col;
  bool AntiAlias = false;
  // Shape numbers in call order: rect x, y, w, h[, width]; circle cx, cy, r[, width];
  // line x0, y0, x1, y1, width; text x, y.
  std::vector<float> Args;
  PathData Path;    // FillPath
  std::string Text; // DrawText
  std::string Face; // DrawText: the face's name ("7x13", "6x13", ...)
  // A short readable form, e.g. "FillCircle dst=3 10,20,4 (255,0,0,255) aa".
  std::string String() const;
};

class Recorder final : public Renderer {
 public:
  const std::vector<Call>& Calls() const { return calls_; }
  void Reset() { calls_.clear(); }
  // Every call's String(), one per line.
  std::string Log() const;

  void Fill(const Image& dst, Color c) override;
  void WritePixels(const Image& dst, std::span<const uint8_t> premultiplied) override;
  void DrawImage(const Image& dst, const Image& src, const DrawImageOptions& o) override;
  void DrawTriangles(const Image& dst, std::span<const Vertex> v, std::span<const uint16_t> idx, const Image& src,
                     const DrawTrianglesOptions& o) override;
  void FillRect(const Image& dst, float x, float y, float w, float h, Color c, bool aa) override;
  void StrokeRect(const Image& dst, float x, float y, float w, float h, float width, Color c, bool aa) override;
  void FillCircle(const Image& dst, float cx, float cy, float r, Color c, bool aa) override;
  void StrokeCircle(const Image& dst, float cx, float cy, float r, float width, Color c, bool aa) override;
  void StrokeLine(const Image& dst, float x0, float y0, float x1, float y1, float width, Color c, bool aa) override;
  void FillPath(const Image& dst, const PathData& path, Color c, bool aa) override;
  void DrawText(const Image& dst, std::string_view text, const Face& face, int x, int y, Color c) override;
  // The pixels written with Fill and WritePixels (draws leave no pixels).
  base::Result<Raster> ReadPixels(const Image& img) override;

 private:
  Call& Add(CallOp op, const Image& dst);
  void Shape(CallOp op, const Image& dst, std::initializer_list<float> args, Color c, bool aa);
  std::vector<Call> calls_;
};

}  // namespace platform
