/*
 * Turns 2D drawing calls into batched OpenGL draws. A drawing call passes its target, texture and
 * blend state to Begin, which flushes if that differs from the open batch, then appends vertices
 * and indices for Flush to upload and draw. Clears, pixel writes and read-backs flush first, so
 * they take effect in call order. Text runs are composited on the CPU, cached in an atlas and
 * drawn as textured quads. Image textures are made on first use and, once their image dies,
 * deleted at a flush.
 */
#include "platform/gl_renderer.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <cmath>

#include "base/format.h"
#include "platform/text.h"

namespace platform {

namespace {

GLRenderer* g_live = nullptr;
// Numbers renderers from 1, so an ImageState can tell whose GL names it holds.
uint64_t g_generations = 0;


// Positions arrive in target pixels and become clip coordinates: on an 800-wide target, x = 200
// gives 200 / 800 * 2 - 1 = -0.5. Texture coordinates stay in texels.
const char* kVertexShader = R"(#version 330 core
layout(location = 0) in vec2 aPos;
layout(location = 1) in vec2 aTex;
layout(location = 2) in vec4 aColor;
uniform vec2 uTarget;
uniform float uFlip;
out vec2 vTex;
out vec4 vColor;
void main() {
  vec2 p = aPos / uTarget * 2.0 - 1.0;
  if (uFlip > 0.5) p.y = -p.y;
  gl_Position = vec4(p, 0.0, 1.0);
  vTex = aTex;
  vColor = aColor;
}
)";

// One fragment program per kind of batch. llvmpipe runs both sides of a branch for every pixel,
// so a single shader choosing its sampling at run time made every plain shape pay for a nearest
// and a bilinear texture read; large translucent fills (the menu's dimming, its panels) cost
// several times what they need. Shapes take their colour straight from the vertices.
const char* kSolidShader = R"(#version 330 core
in vec4 vColor;
out vec4 fragColor;
void main() {
  fragColor = vColor;
}
)";

// Sampling is clamped to the source rectangle, so sub-images never bleed into their neighbours.
const char* kNearestShader = R"(#version 330 core
in vec2 vTex;
in vec4 vColor;
uniform vec4 uClamp;
uniform sampler2D uTex;
out vec4 fragColor;
void main() {
  ivec2 i = clamp(ivec2(floor(vTex)), ivec2(uClamp.xy), ivec2(uClamp.zw) - 1);
  fragColor = texelFetch(uTex, i, 0) * vColor;
}
)";

// The half-texel inset keeps the bilinear footprint inside the source rectangle: a clamp from 16
// to 32 holds coordinates to 16.5..31.5, so the outermost texels read are 16 and 31.
const char* kLinearShader = R"(#version 330 core
in vec2 vTex;
in vec4 vColor;
uniform vec4 uClamp;
uniform sampler2D uTex;
uniform vec2 uTexSize;
out vec4 fragColor;
void main() {
  vec2 tc = clamp(vTex, uClamp.xy + 0.5, uClamp.zw - 0.5);
  fragColor = texture(uTex, tc / uTexSize) * vColor;
}
)";

base::Result<unsigned> Compile(GLenum kind, const char* src) {
  GLuint s = glCreateShader(kind);
  glShaderSource(s, 1, &src, nullptr);
  glCompileShader(s);
  GLint ok = 0;
  glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    char log[1024] = {};
    glGetShaderInfoLog(s, sizeof log, nullptr, log);
    glDeleteShader(s);
    return base::Error(std::string("gl: shader: ") + log);
  }
  return s;
}

}  // namespace

// GL names mean something only to the renderer that made them, hence the generation check.
// Deletion is left to Bury because a queued batch may still use this texture.
ImageState::~ImageState() {
  if (g_live && gen == g_live->Generation() && (tex || fbo)) g_live->Bury(tex, fbo);
}

base::Result<std::unique_ptr<GLRenderer>> GLRenderer::New() {
  std::unique_ptr<GLRenderer> r(new GLRenderer());
  if (auto st = r->Init(); !st.ok()) return st.error();
  return r;
}

// The vertex shader is shared between programs, so it is detached and left for the caller to
// delete. The fragment shader is deleted here, which takes effect once the program goes.
base::Result<GLRenderer::Program> GLRenderer::Link(unsigned vs, const char* fragment) {
  auto fs = Compile(GL_FRAGMENT_SHADER, fragment);
  if (!fs.ok()) return fs.error();
  Program p;
  p.id = glCreateProgram();
  glAttachShader(p.id, vs);
  glAttachShader(p.id, *fs);
  glLinkProgram(p.id);
  glDetachShader(p.id, vs);
  glDeleteShader(*fs);
  GLint ok = 0;
  glGetProgramiv(p.id, GL_LINK_STATUS, &ok);
  if (!ok) {
    glDeleteProgram(p.id);
    return base::Error("gl: shader program did not link");
  }
  // A uniform that a program lacks has location -1, which glUniform* ignores.
  p.target = glGetUniformLocation(p.id, "uTarget");
  p.flip = glGetUniformLocation(p.id, "uFlip");
  p.texsize = glGetUniformLocation(p.id, "uTexSize");
  p.clamp = glGetUniformLocation(p.id, "uClamp");
  glUseProgram(p.id);
  glUniform1i(glGetUniformLocation(p.id, "uTex"), 0);
  return p;
}

base::Status GLRenderer::Init() {
  auto vs = Compile(GL_VERTEX_SHADER, kVertexShader);
  if (!vs.ok()) return vs.error();
  // Same order as Shading, whose value Flush uses as an index into programs_.
  const char* fragments[kShadings] = {kSolidShader, kNearestShader, kLinearShader};
  for (int i = 0; i < kShadings; i++) {
    auto p = Link(*vs, fragments[i]);
    if (!p.ok()) {
      glDeleteShader(*vs);
      return p.error();
    }
    programs_[i] = *p;
  }
  glDeleteShader(*vs);

  glGenVertexArrays(1, &vao_);
  // The vertex array must be bound first: it records the index buffer binding and the attribute
  // layout set up below.
  glBindVertexArray(vao_);
  glGenBuffers(1, &vbo_);
  glGenBuffers(1, &ibo_);
  glBindBuffer(GL_ARRAY_BUFFER, vbo_);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ibo_);
  const GLsizei stride = sizeof(GpuVertex);
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(0));
  glEnableVertexAttribArray(1);
  glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(2 * sizeof(float)));
  glEnableVertexAttribArray(2);
  glVertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(4 * sizeof(float)));
  glEnable(GL_BLEND);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_CULL_FACE);
  // Rows are tightly packed. With GL's default alignment of 4, a text mask 5 bytes wide would be
  // read as if its rows were 8 bytes apart.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);

  // Registering comes after the steps that can fail, so a renderer that did not initialise never
  // becomes g_live and its destructor skips the flush.
  gen_ = ++g_generations;
  prev_live_ = g_live;
  g_live = this;
  atlas_.push_back({});  // page 0 is made on first use
  return base::Ok();
}

GLRenderer::~GLRenderer() {
  // Pending draws go out while the programs and buffers still exist. Once g_live moves back,
  // images of this generation no longer bury their names.
  if (g_live == this) {
    Flush();
    g_live = prev_live_;
  }
  for (AtlasPage& p : atlas_) {
    if (p.tex) glDeleteTextures(1, &p.tex);
  }
  for (auto [t, f] : graveyard_) {
    if (f) glDeleteFramebuffers(1, &f);
    if (t) glDeleteTextures(1, &t);
  }
  if (ibo_) glDeleteBuffers(1, &ibo_);
  if (vbo_) glDeleteBuffers(1, &vbo_);
  if (vao_) glDeleteVertexArrays(1, &vao_);
  for (const Program& p : programs_) {
    if (p.id) glDeleteProgram(p.id);
  }
}

void GLRenderer::Bury(unsigned tex, unsigned fbo) { graveyard_.push_back({tex, fbo}); }

RenderStats GLRenderer::TakeStats() {
  RenderStats s = stats_;
  stats_ = {};
  return s;
}

// Makes the texture on first use, or again if the image was last used with another renderer.
// Pending pixels of exactly w x h x 4 bytes are uploaded and released; otherwise the image starts
// transparent.
void GLRenderer::EnsureTexture(ImageState& s) {
  if (s.gen == gen_ && s.tex) return;
  s.tex = 0;
  s.fbo = 0;
  s.gen = gen_;
  glGenTextures(1, &s.tex);
  glBindTexture(GL_TEXTURE_2D, s.tex);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  if (s.pending.size() == static_cast<size_t>(s.w) * s.h * 4) {
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, s.w, s.h, 0, GL_RGBA, GL_UNSIGNED_BYTE, s.pending.data());
    s.pending.clear();
    s.pending.shrink_to_fit();
  } else {
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, s.w, s.h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    // This calls back into EnsureTexture, which returns at once because tex and gen are already
    // set.
    EnsureFBO(s);
    glBindFramebuffer(GL_FRAMEBUFFER, s.fbo);
    // glClear obeys the scissor, so one left on by an earlier draw would leave part of the new
    // texture undefined.
    glDisable(GL_SCISSOR_TEST);
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
  }
}

void GLRenderer::EnsureFBO(ImageState& s) {
  EnsureTexture(s);
  if (s.fbo) return;
  glGenFramebuffers(1, &s.fbo);
  glBindFramebuffer(GL_FRAMEBUFFER, s.fbo);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, s.tex, 0);
}

// A sub-image shares its parent's framebuffer and is confined by the scissor, so draws to
// different sub-images need separate batches.
GLRenderer::State GLRenderer::TargetState(const Image& dst) {
  ImageState& s = *dst.State();
  EnsureFBO(s);
  State st;
  st.fbo = s.fbo;
  st.tw = s.w;
  st.th = s.h;
  Rect full{0, 0, s.w, s.h};
  if (!(dst.Bounds() == full)) st.scissor = dst.Bounds();
  return st;
}

// Must run before a caller takes its base index, as a flush here empties verts_. The cap of
// 1,048,576 vertices is tested before the append, so a single mesh may carry a batch past it.
void GLRenderer::Begin(const State& s) {
  if (open_ && s == cur_ && verts_.size() < (1u << 20)) return;
  Flush();
  cur_ = s;
  open_ = true;
}

// The batch buffers keep their storage and only grow: a fresh store for every draw costs a
// software driver an allocation and a first touch of every page of it, many times a frame.
void GLRenderer::Upload(unsigned target, size_t* capacity, const void* data, size_t bytes) {
  // Growth at least doubles: a 3000-byte store asked for 4000 becomes 6000, asked for 9000 becomes
  // 9000. The buffer keeps its name, so the layout recorded in Init stays valid.
  if (bytes > *capacity) {
    *capacity = std::max(bytes, *capacity * 2);
    glBufferData(target, static_cast<GLsizeiptr>(*capacity), nullptr, GL_STREAM_DRAW);
  }
  glBufferSubData(target, 0, static_cast<GLsizeiptr>(bytes), data);
}

// Binds its state afresh, because EnsureTexture, Fill and the atlas code change GL bindings
// between batches. Buried objects go after the draw that may use them. Clearing open_ stops a
// later state from matching a finished batch, even if GL reuses a deleted texture's name.
void GLRenderer::Flush() {
  if (open_ && !idx_.empty()) {
    glBindFramebuffer(GL_FRAMEBUFFER, cur_.fbo);
    glViewport(0, 0, cur_.tw, cur_.th);
    if (cur_.scissor.Empty()) {
      glDisable(GL_SCISSOR_TEST);
    } else {
      glEnable(GL_SCISSOR_TEST);
      // Image targets keep their top row at GL row 0, so MinY serves directly. A flipped target
      // 600 high with rows 10 to 110 needs 600 - 110 = 490.
      int y = cur_.flip ? cur_.th - cur_.scissor.MaxY : cur_.scissor.MinY;
      glScissor(cur_.scissor.MinX, y, cur_.scissor.W(), cur_.scissor.H());
    }
    const Program& p = programs_[static_cast<int>(cur_.shading)];
    glUseProgram(p.id);
    glBindVertexArray(vao_);
    glUniform2f(p.target, static_cast<float>(cur_.tw), static_cast<float>(cur_.th));
    glUniform1f(p.flip, cur_.flip ? 1.0f : 0.0f);
    glUniform2f(p.texsize, static_cast<float>(cur_.texw), static_cast<float>(cur_.texh));
    const Rect& c = cur_.clamp.Empty() ? Rect{0, 0, cur_.texw, cur_.texh} : cur_.clamp;
    glUniform4f(p.clamp, static_cast<float>(c.MinX), static_cast<float>(c.MinY), static_cast<float>(c.MaxX),
                static_cast<float>(c.MaxY));
    if (cur_.shading != Shading::Solid) {
      glActiveTexture(GL_TEXTURE0);
      glBindTexture(GL_TEXTURE_2D, cur_.tex);
    }
    if (cur_.blend == Blend::Additive) {
      glBlendFuncSeparate(GL_ONE, GL_ONE, GL_ONE, GL_ONE);
    } else {
      glBlendFuncSeparate(GL_ONE, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    }
    glBindBuffer(GL_ARRAY_BUFFER, vbo_);
    Upload(GL_ARRAY_BUFFER, &vbo_bytes_, verts_.data(), verts_.size() * sizeof(GpuVertex));
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ibo_);
    Upload(GL_ELEMENT_ARRAY_BUFFER, &ibo_bytes_, idx_.data(), idx_.size() * sizeof(uint32_t));
    glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(idx_.size()), GL_UNSIGNED_INT, nullptr);
    stats_.DrawCalls++;
    if (cur_.shading != Shading::Solid) stats_.SampledDraws++;
  }
  verts_.clear();
  idx_.clear();
  open_ = false;
  for (auto [t, f] : graveyard_) {
    if (f) glDeleteFramebuffers(1, &f);
    if (t) glDeleteTextures(1, &t);
  }
  graveyard_.clear();
}

// A clear ignores blending, so this replaces the pixels, alpha included, and stores c as given.
// The scissor limits it to dst's part of the texture.
void GLRenderer::Fill(const Image& dst, Color c) {
  Flush();
  ImageState& s = *dst.State();
  EnsureFBO(s);
  glBindFramebuffer(GL_FRAMEBUFFER, s.fbo);
  Rect b = dst.Bounds();
  glEnable(GL_SCISSOR_TEST);
  glScissor(b.MinX, b.MinY, b.W(), b.H());
  glClearColor(c.R / 255.0f, c.G / 255.0f, c.B / 255.0f, c.A / 255.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  glDisable(GL_SCISSOR_TEST);
  stats_.Clears++;
}

// The flush lets queued draws sample the old pixels. pm must hold W x H x 4 bytes for dst's
// bounds, rows tightly packed.
void GLRenderer::WritePixels(const Image& dst, std::span<const uint8_t> pm) {
  Flush();
  ImageState& s = *dst.State();
  EnsureTexture(s);
  Rect b = dst.Bounds();
  glBindTexture(GL_TEXTURE_2D, s.tex);
  glTexSubImage2D(GL_TEXTURE_2D, 0, b.MinX, b.MinY, b.W(), b.H(), GL_RGBA, GL_UNSIGNED_BYTE, pm.data());
}

// Flushing first brings queued draws into the result. Rows come out top first, since images are
// rendered with their top at row 0.
base::Result<Raster> GLRenderer::ReadPixels(const Image& img) {
  Flush();
  ImageState& s = *img.State();
  EnsureFBO(s);
  Rect b = img.Bounds();
  std::vector<uint8_t> pm(static_cast<size_t>(b.W()) * b.H() * 4);
  glBindFramebuffer(GL_FRAMEBUFFER, s.fbo);
  glReadPixels(b.MinX, b.MinY, b.W(), b.H(), GL_RGBA, GL_UNSIGNED_BYTE, pm.data());
  if (GLenum e = glGetError(); e != GL_NO_ERROR) return base::Error(base::Sprintf("gl: read pixels: error %d", static_cast<int>(e)));
  Raster r(b.W(), b.H());
  for (size_t i = 0; i < pm.size(); i += 4) UnpremultiplyPixel(&pm[i], &r.Pix[i]);
  return r;
}

// Mesh indices count from the mesh's own first vertex, so they are shifted by what is already
// queued: after 4 vertices, index 0 becomes 4.
void GLRenderer::AppendMesh(const Mesh& m) {
  uint32_t base = static_cast<uint32_t>(verts_.size());
  for (const Vertex& v : m.Vertices) verts_.push_back({v.DstX, v.DstY, v.SrcX, v.SrcY, v.R, v.G, v.B, v.A});
  for (uint32_t i : m.Indices) idx_.push_back(base + i);
}

void GLRenderer::BeginTextured(const Image& dst, const Image& src, Blend blend, Filter filter) {
  State st = TargetState(dst);
  ImageState& s = *src.State();
  EnsureTexture(s);
  st.tex = s.tex;
  st.texw = s.w;
  st.texh = s.h;
  st.blend = blend;
  st.shading = filter == Filter::Linear ? Shading::Linear : Shading::Nearest;
  // Linear sampling of part of a texture is held inside that part; nearest sampling at pixel
  // centres never leaves it, so such draws still batch across an atlas.
  Rect full{0, 0, s.w, s.h};
  if (st.shading == Shading::Linear && !(src.Bounds() == full)) st.clamp = src.Bounds();
  Begin(st);
}

void GLRenderer::DrawImage(const Image& dst, const Image& src, const DrawImageOptions& o) {
  BeginTextured(dst, src, o.BlendMode, o.Filtering);
  Rect b = src.Bounds();
  const float w = static_cast<float>(b.W()), h = static_cast<float>(b.H());
  const float corners[4][2] = {{0, 0}, {w, 0}, {w, h}, {0, h}};
  uint32_t base = static_cast<uint32_t>(verts_.size());
  for (const auto& c : corners) {
    double x, y;
    o.Geo.Apply(c[0], c[1], &x, &y);
    verts_.push_back({static_cast<float>(x), static_cast<float>(y), b.MinX + c[0], b.MinY + c[1], o.Scale.R,
                      o.Scale.G, o.Scale.B, o.Scale.A});
  }
  idx_.insert(idx_.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
}

// Blending expects premultiplied colours, so straight ones are multiplied by alpha: (1, 0.5, 0,
// 0.5) becomes (0.5, 0.25, 0, 0.5). Anti-aliasing copies the mesh to tri_, since AddFringe changes
// a mesh in place and the spans are read-only.
void GLRenderer::DrawTriangles(const Image& dst, std::span<const Vertex> v, std::span<const uint16_t> idx,
                               const Image& src, const DrawTrianglesOptions& o) {
  BeginTextured(dst, src, o.BlendMode, o.Filtering);
  const bool straight = o.Mode == ColorMode::Straight;
  if (!o.AntiAlias) {
    // Straight into the batch: no fringe to build.
    uint32_t base = static_cast<uint32_t>(verts_.size());
    for (const Vertex& q : v) {
      float m = straight ? q.A : 1;
      verts_.push_back({q.DstX, q.DstY, q.SrcX, q.SrcY, q.R * m, q.G * m, q.B * m, q.A});
    }
    for (uint16_t i : idx) idx_.push_back(base + i);
    return;
  }
  tri_.Clear();
  for (Vertex q : v) {
    if (straight) {
      q.R *= q.A;
      q.G *= q.A;
      q.B *= q.A;
    }
    tri_.Vertices.push_back(q);
  }
  tri_.Indices.assign(idx.begin(), idx.end());
  AddFringe(tri_, 0, 0);
  AppendMesh(tri_);
}

Vertex GLRenderer::ShapeVertex(Color c, float coverage) const {
  Vertex v;
  v.R = c.R / 255.0f * coverage;
  v.G = c.G / 255.0f * coverage;
  v.B = c.B / 255.0f * coverage;
  v.A = c.A / 255.0f * coverage;
  return v;
}

// May add the fringe to the caller's scratch mesh. An empty mesh returns before TargetState, so it
// neither creates a texture nor ends the open batch.
void GLRenderer::AppendShape(const Image& dst, Mesh& m, bool aa) {
  if (m.Indices.empty()) return;
  if (aa) AddFringe(m, 0, 0);
  // Shapes sample nothing, so they batch with each other whatever texture was bound before.
  State st = TargetState(dst);
  st.shading = Shading::Solid;
  Begin(st);
  AppendMesh(m);
}

void GLRenderer::FillRect(const Image& dst, float x, float y, float w, float h, Color c, bool aa) {
  if (!(w > 0) || !(h > 0)) return;
  mesh_.Clear();
  pts_.assign({{x, y}, {x + w, y}, {x + w, y + h}, {x, y + h}});
  AppendPolygon(mesh_, pts_, ShapeVertex(c, 1));
  AppendShape(dst, mesh_, aa);
}

namespace {
// Anti-aliased strokes thinner than a pixel are drawn a pixel wide at proportionally less coverage.
float ThinCoverage(float* width, bool aa) {
  if (aa && *width < 1) {
    float c = *width;
    *width = 1;
    return c;
  }
  return 1;
}
}  // namespace

// The stroke is centred on the edge: x = 10, w = 20, width = 4 gives an outer span of 8 to 32 and
// an inner one of 12 to 28. Zero w or h is allowed and yields a bar.
void GLRenderer::StrokeRect(const Image& dst, float x, float y, float w, float h, float width, Color c, bool aa) {
  if (!(width > 0) || !(w >= 0) || !(h >= 0)) return;
  float cov = ThinCoverage(&width, aa);
  float hw = width / 2;
  mesh_.Clear();
  pts_.assign({{x - hw, y - hw}, {x + w + hw, y - hw}, {x + w + hw, y + h + hw}, {x - hw, y + h + hw}});
  // With no room for a hole the inner corners would meet or cross, so the outer rectangle is
  // filled. The test uses the width after ThinCoverage may have raised it.
  if (w <= width || h <= width) {
    AppendPolygon(mesh_, pts_, ShapeVertex(c, cov));
  } else {
    pts2_.assign({{x + hw, y + hw}, {x + w - hw, y + hw}, {x + w - hw, y + h - hw}, {x + hw, y + h - hw}});
    AppendRing(mesh_, pts_, pts2_, ShapeVertex(c, cov));
  }
  AppendShape(dst, mesh_, aa);
}

void GLRenderer::FillCircle(const Image& dst, float cx, float cy, float r, Color c, bool aa) {
  mesh_.Clear();
  CirclePoints(cx, cy, r, pts_);
  AppendPolygon(mesh_, pts_, ShapeVertex(c, 1));
  AppendShape(dst, mesh_, aa);
}

void GLRenderer::StrokeCircle(const Image& dst, float cx, float cy, float r, float width, Color c, bool aa) {
  if (!(width > 0) || !(r > 0)) return;
  float cov = ThinCoverage(&width, aa);
  float ro = r + width / 2, ri = r - width / 2;
  mesh_.Clear();
  CirclePoints(cx, cy, ro, pts_);
  if (ri <= 0) {
    AppendPolygon(mesh_, pts_, ShapeVertex(c, cov));
  } else {
    pts2_.clear();
    // The inner ring is the outer one scaled towards the centre, so their points match in number
    // and angle. For r = 10 and width = 4, a point 12 from the centre moves to 12 * 8 / 12 = 8.
    for (const PathPoint& p : pts_) pts2_.push_back({cx + (p.X - cx) * ri / ro, cy + (p.Y - cy) * ri / ro});
    AppendRing(mesh_, pts_, pts2_, ShapeVertex(c, cov));
  }
  AppendShape(dst, mesh_, aa);
}

void GLRenderer::StrokeLine(const Image& dst, float x0, float y0, float x1, float y1, float width, Color c,
                            bool aa) {
  if (!(width > 0)) return;
  float cov = ThinCoverage(&width, aa);
  float dx = x1 - x0, dy = y1 - y0, len = std::hypot(dx, dy);
  // A zero length would be divided by below, and a NaN or infinite one would spoil the corners.
  if (!(len > 0) || !std::isfinite(len)) return;
  // The perpendicular, half the width long: from (0, 0) to (10, 0) with width 2 it is (0, 1), so
  // the corners lie at y = 1 and y = -1. The ends are cut square at the end points.
  float nx = -dy / len * width / 2, ny = dx / len * width / 2;
  mesh_.Clear();
  pts_.assign({{x0 + nx, y0 + ny}, {x1 + nx, y1 + ny}, {x1 - nx, y1 - ny}, {x0 - nx, y0 - ny}});
  AppendPolygon(mesh_, pts_, ShapeVertex(c, cov));
  AppendShape(dst, mesh_, aa);
}

void GLRenderer::FillPath(const Image& dst, const PathData& path, Color c, bool aa) {
  mesh_.Clear();
  for (const auto& sp : path.Subpaths) AppendPolygon(mesh_, sp, ShapeVertex(c, 1));
  AppendShape(dst, mesh_, aa);
}

// One page of the text atlas.
static unsigned NewAtlasTexture() {
  unsigned tex = 0;
  glGenTextures(1, &tex);
  glBindTexture(GL_TEXTURE_2D, tex);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  // Coverage masks are one channel; the swizzle makes a texel read as premultiplied white.
  GLint swizzle[4] = {GL_RED, GL_RED, GL_RED, GL_RED};
  glTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_RGBA, swizzle);
  std::vector<uint8_t> pix(static_cast<size_t>(kAtlasEdge) * kAtlasEdge, 0);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, kAtlasEdge, kAtlasEdge, 0, GL_RED, GL_UNSIGNED_BYTE, pix.data());
  return tex;
}

void GLRenderer::EnsureAtlas() {
  if (atlas_[0].tex) return;
  atlas_[0].tex = NewAtlasTexture();
}

// Packs along a shelf, then starts another below its tallest piece: at x = 1000 a piece 40 wide
// would end at 1040, past 1024, so x returns to 0 and y grows by the shelf height. Returns false
// when the piece exceeds a page or the last page is full, leaving the reset to PlaceRun.
bool GLRenderer::Allocate(int w, int h, int* page, int* x, int* y) {
  EnsureAtlas();
  if (w > kAtlasEdge || h > kAtlasEdge) return false;
  AtlasPage* p = &atlas_[used_pages_ - 1];
  if (p->x + w > kAtlasEdge) {
    p->x = 0;
    p->y += p->shelf;
    p->shelf = 0;
  }
  if (p->y + h > kAtlasEdge) {
    if (used_pages_ == kMaxAtlasPages) return false;
    // Pages made before a reset are taken up again; a texture is created only when none is left. p
    // is fetched again because push_back may move the pages.
    if (used_pages_ == atlas_.size()) atlas_.push_back(AtlasPage{NewAtlasTexture(), 0, 0, 0});
    p = &atlas_[used_pages_++];
    p->x = p->y = p->shelf = 0;
  }
  *page = static_cast<int>(used_pages_) - 1;
  *x = p->x;
  *y = p->y;
  p->x += w;
  p->shelf = std::max(p->shelf, h);
  return true;
}

void GLRenderer::ResetAtlas() {
  // Queued quads still point into the atlas: draw them before their places are reused.
  Flush();
  // This invalidates pointers returned by PlaceRun. Rewinding page 0 is enough, since Allocate
  // rewinds a later page when it takes it up.
  runs_.clear();
  used_pages_ = 1;
  atlas_[0].x = atlas_[0].y = atlas_[0].shelf = 0;
}

const GLRenderer::TextRun* GLRenderer::PlaceRun(const Face& face, std::string_view run) {
  key_.clear();
  int id = face.ID();
  key_.append(reinterpret_cast<const char*>(&id), sizeof id);
  key_.append(run);
  if (auto it = runs_.find(key_); it != runs_.end()) return &it->second;
  if (runs_.size() >= kMaxTextRuns) ResetAtlas();
  // The run's glyphs, composited once into one coverage mask.
  int pen = 0, x0 = INT32_MAX, y0 = INT32_MAX, x1 = INT32_MIN, y1 = INT32_MIN;
  // First pass: finds the box around the inked pixels, with y negative above the baseline. A glyph
  // at pen 0 with Left 1, W 6, Top 9, H 9 covers x 1 to 7 and y -9 to 0.
  ForEachRune(run, [&](char32_t cp) {
    const Glyph& g = face.GlyphFor(cp);
    if (g.W > 0 && g.H > 0) {
      x0 = std::min(x0, pen + g.Left);
      x1 = std::max(x1, pen + g.Left + g.W);
      y0 = std::min(y0, -g.Top);
      y1 = std::max(y1, -g.Top + g.H);
    }
    pen += g.Advance;
  });
  TextRun tr;
  // A run of blanks leaves the limits inverted; it takes no atlas space but is still cached for
  // its advance.
  if (x1 > x0 && y1 > y0) {
    tr.w = x1 - x0;
    tr.h = y1 - y0;
    tr.dx = x0;
    tr.dy = y0;
    mask_.assign(static_cast<size_t>(tr.w) * tr.h, 0);
    pen = 0;
    ForEachRune(run, [&](char32_t cp) {
      const Glyph& g = face.GlyphFor(cp);
      for (int gy = 0; gy < g.H; gy++) {
        for (int gx = 0; gx < g.W; gx++) {
          int c = g.Coverage[static_cast<size_t>(gy) * g.W + gx];
          uint8_t& d = mask_[static_cast<size_t>(gy - g.Top - y0) * tr.w + (pen + g.Left + gx - x0)];
          // Two values of 128 give 128 + 128 - 64 = 192, and 255 stays 255 whatever is added.
          d = static_cast<uint8_t>(d + c - d * c / 255);  // union of overlapping coverage
        }
      }
      pen += g.Advance;
    });
    int page = 0, ax = 0, ay = 0;
    // The two extra texels leave a one-texel margin on each side of the mask. The retry starts
    // from rewound pages, so a second failure means that the run itself is too large.
    if (!Allocate(tr.w + 2, tr.h + 2, &page, &ax, &ay)) {
      ResetAtlas();
      if (!Allocate(tr.w + 2, tr.h + 2, &page, &ax, &ay)) return nullptr;
    }
    tr.page = page;
    tr.x = ax + 1;
    tr.y = ay + 1;
    // The slot is newly allocated, so no queued quad reads from it and the upload needs no flush.
    glBindTexture(GL_TEXTURE_2D, atlas_[static_cast<size_t>(page)].tex);
    glTexSubImage2D(GL_TEXTURE_2D, 0, tr.x, tr.y, tr.w, tr.h, GL_RED, GL_UNSIGNED_BYTE, mask_.data());
  }
  tr.advance = pen;
  // Map elements do not move when the table grows, so the pointer holds until ResetAtlas clears
  // runs_.
  return &runs_.emplace(key_, tr).first->second;
}

// (x, y) is the start of the first baseline. Quads keep the mask's size and sit on whole pixels,
// so nearest sampling maps one texel to one pixel.
void GLRenderer::DrawText(const Image& dst, std::string_view text, const Face& face, int x, int y, Color c) {
  State st = TargetState(dst);
  const float r = c.R / 255.0f, gr = c.G / 255.0f, b = c.B / 255.0f, a = c.A / 255.0f;
  int pen = x;
  // Text is drawn in runs, each one cached quad; a run ends at a newline or before it grows
  // wider than the atlas can hold.
  auto draw_run = [&](std::string_view run) {
    if (run.empty()) return;
    // PlaceRun may flush, so it has to come before Begin and before base is taken.
    const TextRun* tr = PlaceRun(face, run);
    if (!tr) return;
    if (tr->w > 0) {
      st.tex = atlas_[static_cast<size_t>(tr->page)].tex;
      st.texw = kAtlasEdge;
      st.texh = kAtlasEdge;
      Begin(st);
      float x0 = static_cast<float>(pen + tr->dx), y0 = static_cast<float>(y + tr->dy);
      float x1 = x0 + static_cast<float>(tr->w), y1 = y0 + static_cast<float>(tr->h);
      float u0 = static_cast<float>(tr->x), v0 = static_cast<float>(tr->y);
      float u1 = u0 + static_cast<float>(tr->w), v1 = v0 + static_cast<float>(tr->h);
      uint32_t base = static_cast<uint32_t>(verts_.size());
      verts_.push_back({x0, y0, u0, v0, r, gr, b, a});
      verts_.push_back({x1, y0, u1, v0, r, gr, b, a});
      verts_.push_back({x1, y1, u1, v1, r, gr, b, a});
      verts_.push_back({x0, y1, u0, v1, r, gr, b, a});
      idx_.insert(idx_.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
    }
    pen += tr->advance;
  };
  size_t start = 0, i = 0;
  int width = 0;
  while (i < text.size()) {
    auto [cp, size] = base::DecodeRune(text.substr(i));
    // Steps at least one byte even if decoding reports no size, so the loop ends.
    size_t n = size > 0 ? static_cast<size_t>(size) : 1;
    if (cp == '\n') {
      draw_run(text.substr(start, i - start));
      pen = x;
      y += face.LineHeight();
      start = i + n;
      width = 0;
    } else {
      int adv = face.Advance(cp);
      // Runs are split at 512 pixels of advance: at width 505, a rune of advance 10 starts a new
      // run. The i > start test keeps at least one rune in a run, however wide.
      if (width + adv > kAtlasEdge / 2 && i > start) {
        draw_run(text.substr(start, i - start));
        start = i;
        width = 0;
      }
      width += adv;
    }
    i += n;
  }
  draw_run(text.substr(start));
}

void GLRenderer::Present(const Image& screen, int fb_w, int fb_h) {
  Flush();
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glDisable(GL_SCISSOR_TEST);
  glViewport(0, 0, fb_w, fb_h);
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  if (!screen.Valid() || fb_w <= 0 || fb_h <= 0) return;
  ImageState& s = *screen.State();
  EnsureTexture(s);
  // The smaller ratio keeps the whole screen visible: 640 x 480 in 1920 x 1080 gives min(3, 2.25)
  // = 2.25, a picture 1440 wide starting at x = 240.
  double scale = std::min(static_cast<double>(fb_w) / screen.Width(), static_cast<double>(fb_h) / screen.Height());
  State st;
  st.fbo = 0;
  st.tw = fb_w;
  st.th = fb_h;
  st.flip = true;
  st.tex = s.tex;
  st.texw = s.w;
  st.texh = s.h;
  // Whole-number scales repeat texels evenly, so nearest sampling keeps them sharp; fractional
  // ones would give pixels of uneven size and are filtered.
  st.shading = scale != std::floor(scale) ? Shading::Linear : Shading::Nearest;
  Begin(st);
  float w = static_cast<float>(screen.Width() * scale), h = static_cast<float>(screen.Height() * scale);
  float x0 = std::floor((static_cast<float>(fb_w) - w) / 2), y0 = std::floor((static_cast<float>(fb_h) - h) / 2);
  float sw = static_cast<float>(screen.Width()), sh = static_cast<float>(screen.Height());
  uint32_t base = static_cast<uint32_t>(verts_.size());
  verts_.push_back({x0, y0, 0, 0, 1, 1, 1, 1});
  verts_.push_back({x0 + w, y0, sw, 0, 1, 1, 1, 1});
  verts_.push_back({x0 + w, y0 + h, sw, sh, 1, 1, 1, 1});
  verts_.push_back({x0, y0 + h, 0, sh, 1, 1, 1, 1});
  idx_.insert(idx_.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
  Flush();
}

}  // namespace platform
