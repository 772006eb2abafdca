// The OpenGL 3.3 core renderer: batches consecutive draws that share a target, texture, blend and
// filter into one indexed draw. Needs a current context (a window or an offscreen context).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/renderer.h"
#include "platform/tessellate.h"

namespace platform {


struct RenderStats {
  int DrawCalls = 0;  // indexed GPU draws issued
  // Of those, the draws whose fragment program reads a texture (images and text); plain shapes
  // read none, since under llvmpipe every texture read is paid for each pixel of a large fill.
  int SampledDraws = 0;
  int Clears = 0;     // fills of images
};

// Text is drawn from cached runs, each a string's coverage mask placed once in the atlas. New
// numbers on the HUD add runs as long as a game lasts, so the cache has a ceiling: past
// kMaxTextRuns runs, or once kMaxAtlasPages pages of kAtlasEdge x kAtlasEdge bytes are full, it
// is dropped and refilled with what is drawn next; the pages made are reused.
inline constexpr int kAtlasEdge = 1024;
inline constexpr size_t kMaxAtlasPages = 4;
inline constexpr size_t kMaxTextRuns = 8192;

// What the text cache holds: runs, and atlas pages made.
struct TextCacheSize {
  size_t Runs = 0;
  size_t Pages = 0;
};

class GLRenderer final : public Renderer {
 public:
  // Compiles the shaders and makes the glyph atlas; the context must be current.
  static base::Result<std::unique_ptr<GLRenderer>> New();
  ~GLRenderer() override;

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
  base::Result<Raster> ReadPixels(const Image& img) override;

  // Draws the screen image scaled to fit (centred, black bars) into the default framebuffer.
  void Present(const Image& screen, int fb_w, int fb_h);
  // Issues the pending batch.
  void Flush();
  // Counters since the last call.
  RenderStats TakeStats();
  TextCacheSize TextCache() const { return {runs_.size(), atlas_[0].tex ? atlas_.size() : 0}; }

  // Called by ImageState's destructor: GL objects are deleted after the next flush.
  void Bury(unsigned tex, unsigned fbo);
  uint64_t Generation() const { return gen_; }

 private:
  GLRenderer() = default;
  // The fragment program of a batch: plain shapes, nearest or bilinear texture sampling.
  enum class Shading { Solid, Nearest, Linear };
  static constexpr int kShadings = 3;
  struct Program {
    unsigned id = 0;
    int target = -1, flip = -1, texsize = -1, clamp = -1;  // uniform locations
  };
  struct GpuVertex {
    float x, y, u, v, r, g, b, a;
  };
  struct State {
    unsigned fbo = 0;
    int tw = 0, th = 0;
    bool flip = false;
    Rect scissor;  // empty: none
    unsigned tex = 0;
    int texw = 1, texh = 1;
    Blend blend = Blend::Normal;
    Shading shading = Shading::Nearest;
    Rect clamp;  // sampling limit for linear draws of a sub-image; empty: the whole texture
    friend bool operator==(const State&, const State&) = default;
  };
  struct AtlasPage {
    unsigned tex = 0;
    int x = 0, y = 0, shelf = 0;  // shelf packing: the next free spot and the shelf's height
  };
  // A run of text rendered once into the atlas: its mask at (x, y) on a page, w x h, placed at
  // (dx, dy) from the pen on the baseline; the pen then moves advance pixels.
  struct TextRun {
    int page = 0, x = 0, y = 0, w = 0, h = 0, dx = 0, dy = 0, advance = 0;
  };

  base::Status Init();
  static base::Result<Program> Link(unsigned vs, const char* fragment);
  void EnsureTexture(ImageState& s);
  void EnsureFBO(ImageState& s);
  State TargetState(const Image& dst);
  void Begin(const State& s);
  // Begins a batch onto dst sampling src's texture.
  void BeginTextured(const Image& dst, const Image& src, Blend blend, Filter filter);
  // Appends the mesh (vertices in dst pixels, colours premultiplied) as a plain shape.
  void AppendShape(const Image& dst, Mesh& m, bool aa);
  void AppendMesh(const Mesh& m);
  // Writes a batch into the bound buffer of target, growing its store when it is too small.
  void Upload(unsigned target, size_t* capacity, const void* data, size_t bytes);
  void EnsureAtlas();
  bool Allocate(int w, int h, int* page, int* x, int* y);
  void ResetAtlas();
  const TextRun* PlaceRun(const Face& face, std::string_view run);
  Vertex ShapeVertex(Color c, float coverage) const;

  uint64_t gen_ = 0;
  GLRenderer* prev_live_ = nullptr;  // the renderer that was live before this one
  Program programs_[kShadings];
  unsigned vao_ = 0, vbo_ = 0, ibo_ = 0;
  size_t vbo_bytes_ = 0, ibo_bytes_ = 0;  // the buffers' store sizes
  std::vector<AtlasPage> atlas_;
  size_t used_pages_ = 1;
  std::unordered_map<std::string, TextRun> runs_;  // face id + text -> its cached run
  std::string key_;
  std::vector<uint8_t> mask_;
  std::vector<GpuVertex> verts_;
  std::vector<uint32_t> idx_;
  State cur_;
  bool open_ = false;
  Mesh mesh_, tri_;
  std::vector<PathPoint> pts_, pts2_;
  std::vector<std::pair<unsigned, unsigned>> graveyard_;
  RenderStats stats_;
};

}  // namespace platform
