/*
 * Implements image handles that share one texture state, and sends their operations to the current
 * renderer. With no renderer set, fills, writes and reads work on the state's pending pixels in
 * memory, while image and triangle draws are dropped. Arguments are checked here before they reach
 * a renderer. A sub-image is a copied handle with narrower bounds, so writing through it changes
 * its parent's pixels.
 */
#include "platform/image.h"

#include <algorithm>

#include "platform/renderer.h"

namespace platform {

namespace {
Renderer* g_current = nullptr;
// Starts at 1 because 0 is the ID of a handle without an image.
int g_next_id = 1;
}  // namespace

Renderer* CurrentRenderer() { return g_current; }

// Scopes may nest, each restoring the renderer it replaced, so they must end in the reverse order
// of their creation.
ScopedRenderer::ScopedRenderer(Renderer* r) : prev_(g_current) { g_current = r; }
ScopedRenderer::~ScopedRenderer() { g_current = prev_; }

Rect Rect::Intersect(const Rect& o) const {
  Rect r{std::max(MinX, o.MinX), std::max(MinY, o.MinY), std::min(MaxX, o.MaxX), std::min(MaxY, o.MaxY)};
  // Without an overlap the result collapses to zero size, so widths never go negative: {0, 0, 4,
  // 4} with {6, 1, 8, 3} gives {6, 1, 6, 1}.
  if (r.Empty()) return Rect{r.MinX, r.MinY, r.MinX, r.MinY};
  return r;
}

int Image::ID() const { return state_ ? state_->id : 0; }

Image NewImage(int w, int h) {
  Image img;
  img.state_ = std::make_shared<ImageState>();
  img.state_->id = g_next_id++;
  img.state_->w = std::clamp(w, 1, kMaxImageEdge);
  img.state_->h = std::clamp(h, 1, kMaxImageEdge);
  img.bounds_ = Rect{0, 0, img.state_->w, img.state_->h};
  return img;
}

base::Result<Image> NewImageFromRaster(const Raster& r) {
  // Oversized rasters are refused, because NewImage would clamp the size and WritePixels would
  // then ignore the mismatched buffer.
  if (!r.Valid() || r.W > kMaxImageEdge || r.H > kMaxImageEdge) {
    return base::Error("image: malformed or oversized raster");
  }
  Image img = NewImage(r.W, r.H);
  std::vector<uint8_t> pm(r.Pix.size());
  for (size_t i = 0; i < pm.size(); i += 4) {
    uint8_t a = r.Pix[i + 3];
    pm[i] = Premultiply(r.Pix[i], a);
    pm[i + 1] = Premultiply(r.Pix[i + 1], a);
    pm[i + 2] = Premultiply(r.Pix[i + 2], a);
    pm[i + 3] = a;
  }
  img.WritePixels(pm);
  return img;
}

Image Image::SubImage(Rect r) const {
  Image s = *this;
  if (!state_) return s;
  // The rectangle is in the parent texture's coordinates, also for a sub-image of a sub-image, and
  // can only shrink.
  s.bounds_ = bounds_.Intersect(r);
  return s;
}

void Image::Fill(Color c) const {
  if (!state_ || bounds_.Empty()) return;
  if (Renderer* r = CurrentRenderer()) {
    r->Fill(*this, c);
  } else {
    detail::CpuFill(*this, c);
  }
}

void Image::WritePixels(std::span<const uint8_t> pm) const {
  if (!state_ || pm.size() != static_cast<size_t>(bounds_.W()) * bounds_.H() * 4) return;
  if (Renderer* r = CurrentRenderer()) {
    r->WritePixels(*this, pm);
  } else {
    detail::CpuWrite(*this, pm);
  }
}

void Image::DrawImage(const Image& src, const DrawImageOptions& opts) const {
  // Comparing states rather than handles also rejects drawing between two sub-images of one
  // texture.
  if (!state_ || !src.state_ || src.bounds_.Empty() || src.state_ == state_) return;
  if (Renderer* r = CurrentRenderer()) r->DrawImage(*this, src, opts);
}

void Image::DrawTriangles(std::span<const Vertex> vertices, std::span<const uint16_t> indices, const Image& src,
                          const DrawTrianglesOptions& opts) const {
  if (!state_ || !src.state_ || src.state_ == state_ || indices.size() < 3) return;
  // Checked before the call is passed on, so a renderer receives only indices that have a vertex.
  for (uint16_t i : indices) {
    if (i >= vertices.size()) return;
  }
  // Drops an incomplete last triangle: 8 indices become 6.
  if (Renderer* r = CurrentRenderer()) r->DrawTriangles(*this, vertices, indices.first(indices.size() / 3 * 3), src, opts);
}

base::Result<Raster> Image::ReadPixels() const {
  if (!state_) return base::Error("image: no image");
  if (Renderer* r = CurrentRenderer()) return r->ReadPixels(*this);
  return detail::CpuRead(*this);
}

namespace detail {

static void EnsurePending(ImageState& s) {
  // An empty buffer stands for a fully transparent texture, so memory is taken only on the first
  // write.
  if (s.pending.empty()) s.pending.assign(static_cast<size_t>(s.w) * s.h * 4, 0);
}

void CpuFill(const Image& dst, Color c) {
  ImageState& s = *dst.State();
  EnsurePending(s);
  Rect b = dst.Bounds();
  for (int y = b.MinY; y < b.MaxY; y++) {
    for (int x = b.MinX; x < b.MaxX; x++) {
      uint8_t* p = &s.pending[(static_cast<size_t>(y) * s.w + x) * 4];
      p[0] = c.R;
      p[1] = c.G;
      p[2] = c.B;
      p[3] = c.A;
    }
  }
}

void CpuWrite(const Image& dst, std::span<const uint8_t> pm) {
  ImageState& s = *dst.State();
  EnsurePending(s);
  Rect b = dst.Bounds();
  size_t row = static_cast<size_t>(b.W()) * 4;
  for (int y = b.MinY; y < b.MaxY; y++) {
    // Source rows are packed to the width of the bounds, while destination rows step by the full
    // texture width.
    std::copy_n(pm.data() + (y - b.MinY) * row, row, &s.pending[(static_cast<size_t>(y) * s.w + b.MinX) * 4]);
  }
}

Raster CpuRead(const Image& img) {
  Rect b = img.Bounds();
  Raster r(b.W(), b.H());
  const ImageState& s = *img.State();
  if (s.pending.empty()) return r;
  for (int y = 0; y < b.H(); y++) {
    for (int x = 0; x < b.W(); x++) {
      // Bounds offsets apply to the source only; the raster starts at (0, 0).
      const uint8_t* p = &s.pending[(static_cast<size_t>(y + b.MinY) * s.w + x + b.MinX) * 4];
      uint8_t* q = &r.Pix[(static_cast<size_t>(y) * b.W() + x) * 4];
      UnpremultiplyPixel(p, q);
    }
  }
  return r;
}

}  // namespace detail
}  // namespace platform
