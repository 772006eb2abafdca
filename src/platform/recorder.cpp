/*
 * Turns each renderer call into a Call record appended to one list, and formats those records as
 * text that tests can compare. The overrides go through Add, which stamps the operation and
 * target, and then fill in what is particular to their kind; the simple shapes share Shape. Fill
 * and WritePixels also update the image's CPU copy, which is what ReadPixels returns. Records own
 * copies of their text, vertices and paths, so they outlast the caller's buffers.
 */
#include "platform/recorder.h"

#include "base/format.h"
#include "platform/text.h"

namespace platform {

namespace {
const char* OpName(CallOp op) {
  switch (op) {
    case CallOp::Fill: return "Fill";
    case CallOp::WritePixels: return "WritePixels";
    case CallOp::DrawImage: return "DrawImage";
    case CallOp::DrawTriangles: return "DrawTriangles";
    case CallOp::FillRect: return "FillRect";
    case CallOp::StrokeRect: return "StrokeRect";
    case CallOp::FillCircle: return "FillCircle";
    case CallOp::StrokeCircle: return "StrokeCircle";
    case CallOp::StrokeLine: return "StrokeLine";
    case CallOp::FillPath: return "FillPath";
    case CallOp::DrawText: return "DrawText";
  }
  // Reached only by a value outside the enum. With no default label, compilers can warn when a new
  // CallOp lacks a case.
  return "?";
}
}  // namespace

// Builds the line piece by piece, leaving out what does not apply to the operation. Tests compare
// this text exactly, so a change in order or spacing breaks them. Path points, vertex values and
// written pixels are not in it: two different paths in one colour log the same, and a test that
// cares must look at Calls().
std::string Call::String() const {
  std::string s = base::Sprintf("%s dst=%d", OpName(Op), Dst);
  // An id of 0 counts as no source.
  if (Src) s += base::Sprintf(" src=%d", Src);
  if (!Args.empty()) {
    s += " ";
    for (size_t i = 0; i < Args.size(); i++) s += (i ? "," : "") + base::Sprintf("%v", static_cast<double>(Args[i]));
  }
  if (Op == CallOp::DrawText) s += " " + base::Quote(Text) + " " + Face;
  if (Op == CallOp::DrawTriangles) {
    s += base::Sprintf(" %d vertices %d indices", static_cast<int>(Vertices.size()), static_cast<int>(Indices.size()));
  }
  if (Op == CallOp::DrawImage) {
    const ColorScale& c = ImageOpts.Scale;
    s += base::Sprintf(" scale=(%v,%v,%v,%v)", static_cast<double>(c.R), static_cast<double>(c.G),
                       static_cast<double>(c.B), static_cast<double>(c.A));
  }
  // These three never set Col, so printing it would only show the default.
  if (Op != CallOp::DrawImage && Op != CallOp::DrawTriangles && Op != CallOp::WritePixels) {
    s += base::Sprintf(" (%d,%d,%d,%d)", Col.R, Col.G, Col.B, Col.A);
  }
  // For other operations this picks the unused triangle options; the test of Op on the next line
  // keeps them out of the text.
  Blend b = Op == CallOp::DrawImage ? ImageOpts.BlendMode : TriangleOpts.BlendMode;
  if ((Op == CallOp::DrawImage || Op == CallOp::DrawTriangles) && b == Blend::Additive) s += " additive";
  Filter f = Op == CallOp::DrawImage ? ImageOpts.Filtering : TriangleOpts.Filtering;
  if ((Op == CallOp::DrawImage || Op == CallOp::DrawTriangles) && f == Filter::Linear) s += " linear";
  if (AntiAlias) s += " aa";
  return s;
}

std::string Recorder::Log() const {
  std::string s;
  for (const Call& c : calls_) s += c.String() + "\n";
  return s;
}

// The reference points into calls_ and holds only until the next Add, which may move the vector's
// storage. Callers fill the record at once and do not keep it.
Call& Recorder::Add(CallOp op, const Image& dst) {
  Call& c = calls_.emplace_back();
  c.Op = op;
  c.Dst = dst.ID();
  c.DstBounds = dst.Bounds();
  return c;
}

void Recorder::Shape(CallOp op, const Image& dst, std::initializer_list<float> args, Color col, bool aa) {
  Call& c = Add(op, dst);
  c.Args = args;
  c.Col = col;
  c.AntiAlias = aa;
}

void Recorder::Fill(const Image& dst, Color col) {
  Add(CallOp::Fill, dst).Col = col;
  detail::CpuFill(dst, col);
}

void Recorder::WritePixels(const Image& dst, std::span<const uint8_t> pm) {
  // The record tells that a write happened, not its bytes; those go only to the CPU copy.
  Add(CallOp::WritePixels, dst);
  detail::CpuWrite(dst, pm);
}

void Recorder::DrawImage(const Image& dst, const Image& src, const DrawImageOptions& o) {
  Call& c = Add(CallOp::DrawImage, dst);
  c.Src = src.ID();
  c.SrcBounds = src.Bounds();
  c.ImageOpts = o;
}

void Recorder::DrawTriangles(const Image& dst, std::span<const Vertex> v, std::span<const uint16_t> idx,
                             const Image& src, const DrawTrianglesOptions& o) {
  Call& c = Add(CallOp::DrawTriangles, dst);
  c.Src = src.ID();
  c.SrcBounds = src.Bounds();
  c.TriangleOpts = o;
  // Copied out of the options because String looks only at the call's own AntiAlias.
  c.AntiAlias = o.AntiAlias;
  // The spans may view buffers that are reused, as FillPoly does with its lists, so the contents
  // are copied.
  c.Vertices.assign(v.begin(), v.end());
  c.Indices.assign(idx.begin(), idx.end());
}

void Recorder::FillRect(const Image& dst, float x, float y, float w, float h, Color c, bool aa) {
  Shape(CallOp::FillRect, dst, {x, y, w, h}, c, aa);
}
void Recorder::StrokeRect(const Image& dst, float x, float y, float w, float h, float width, Color c, bool aa) {
  Shape(CallOp::StrokeRect, dst, {x, y, w, h, width}, c, aa);
}
void Recorder::FillCircle(const Image& dst, float cx, float cy, float r, Color c, bool aa) {
  Shape(CallOp::FillCircle, dst, {cx, cy, r}, c, aa);
}
void Recorder::StrokeCircle(const Image& dst, float cx, float cy, float r, float width, Color c, bool aa) {
  Shape(CallOp::StrokeCircle, dst, {cx, cy, r, width}, c, aa);
}
void Recorder::StrokeLine(const Image& dst, float x0, float y0, float x1, float y1, float width, Color c, bool aa) {
  Shape(CallOp::StrokeLine, dst, {x0, y0, x1, y1, width}, c, aa);
}
void Recorder::FillPath(const Image& dst, const PathData& path, Color col, bool aa) {
  Call& c = Add(CallOp::FillPath, dst);
  c.Path = path;
  c.Col = col;
  c.AntiAlias = aa;
}
void Recorder::DrawText(const Image& dst, std::string_view text, const Face& face, int x, int y, Color col) {
  Call& c = Add(CallOp::DrawText, dst);
  c.Args = {static_cast<float>(x), static_cast<float>(y)};
  c.Text = std::string(text);
  // Keeps the name rather than a pointer, so the record does not depend on the face staying alive.
  c.Face = std::string(face.Name());
  c.Col = col;
}

// CpuRead returns a plain Raster, so this never reports an error.
base::Result<Raster> Recorder::ReadPixels(const Image& img) { return detail::CpuRead(img); }

}  // namespace platform
