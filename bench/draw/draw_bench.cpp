// CPU time to record and submit one play frame: 2,000 particles, 100 sprites, 300 anti-aliased
// polygons and 200 text lines onto a 1280 x 720 screen, with the GPU draw calls it takes.
// Needs a display (run under xvfb-run -a); without one it says so and exits cleanly.
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "platform/game.h"
#include "platform/glow.h"
#include "platform/polygon.h"
#include "platform/text.h"
#include "platform/vector.h"

namespace {

using namespace platform;

std::unique_ptr<OffscreenContext> g_ctx;

double ThreadSeconds() {
  timespec ts;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

struct Scene {
  Image screen = NewImage(1280, 720);
  Image sprite = NewImage(64, 64);
  std::vector<Vertex> part_verts;
  std::vector<uint16_t> part_idx;
  std::vector<PathPoint> poly;
  std::vector<std::string> lines;
  Scene() {
    FillPoly(sprite, {{32, 4}, {56, 56}, {32, 44}, {8, 56}}, Color{72, 78, 94, 255});
    FillCircle(sprite, 32, 28, 6, Color{180, 220, 255, 255}, true);
    for (int i = 0; i < 200; i++) lines.push_back("Pilot " + std::to_string(i) + " killed Bot " + std::to_string(i * 7));
  }

  enum Part { kParticles = 1, kPolygons = 2, kSprites = 4, kText = 8, kAll = 15 };
  void Frame(int tick, int parts) {
    screen.Fill(Color{10, 10, 25, 255});
    // Particles: one batch of dot quads, rebuilt each frame as the play screen does.
    if (parts & kParticles) {
    part_verts.clear();
    part_idx.clear();
    for (int i = 0; i < 2000; i++) {
      float x = static_cast<float>((i * 37 + tick) % 1280), y = static_cast<float>((i * 53) % 720);
      float h = 1 + static_cast<float>(i % 5), o = static_cast<float>(i % 100) / 100;
      uint16_t b = static_cast<uint16_t>(part_verts.size());
      part_verts.push_back({x - h, y - h, 0, 0, 1, 0.6f, 0.2f, o});
      part_verts.push_back({x + h, y - h, 32, 0, 1, 0.6f, 0.2f, o});
      part_verts.push_back({x + h, y + h, 32, 32, 1, 0.6f, 0.2f, o});
      part_verts.push_back({x - h, y + h, 0, 32, 1, 0.6f, 0.2f, o});
      part_idx.insert(part_idx.end(), {b, static_cast<uint16_t>(b + 1), static_cast<uint16_t>(b + 2), b,
                                       static_cast<uint16_t>(b + 2), static_cast<uint16_t>(b + 3)});
    }
    DrawTrianglesOptions po;
    po.Filtering = Filter::Linear;
    screen.DrawTriangles(part_verts, part_idx, DotImage(), po);
    }
    // Asteroids: 300 anti-aliased polygons of 8 corners.
    for (int i = 0; i < ((parts & kPolygons) ? 300 : 0); i++) {
      float cx = static_cast<float>((i * 97) % 1280), cy = static_cast<float>((i * 61) % 720);
      poly.clear();
      for (int k = 0; k < 8; k++) {
        double a = k * M_PI / 4 + 0.01 * tick + i, r = 10 + (k % 3) * 3;
        poly.push_back({static_cast<float>(cx + r * std::cos(a)), static_cast<float>(cy + r * std::sin(a))});
      }
      FillPoly(screen, poly, Color{86, 80, 74, 255});
    }
    // Ships: 100 rotated sprites.
    for (int i = 0; i < ((parts & kSprites) ? 100 : 0); i++) {
      DrawImageOptions o;
      o.Geo.Translate(-32, -32);
      o.Geo.Rotate(0.02 * tick + i);
      o.Geo.Translate((i * 131) % 1280, (i * 71) % 720);
      o.Filtering = Filter::Linear;
      screen.DrawImage(sprite, o);
    }
    // Text: 200 lines in the interface face.
    for (int i = 0; i < ((parts & kText) ? 200 : 0); i++) {
      DrawText(screen, lines[static_cast<size_t>(i)], BitmapFace(), 10 + (i % 4) * 300, 20 + (i / 4) * 14,
               Color{210, 220, 235, 255});
    }
  }
};

void BM_PlayFrame(benchmark::State& state) {
  Scene scene;
  GLRenderer& gl = g_ctx->Renderer();
  int tick = 0;
  const int parts = static_cast<int>(state.range(0));
  scene.Frame(tick, Scene::kAll);  // warms the glyph atlas and textures
  gl.Flush();
  glFinish();
  gl.TakeStats();
  RenderStats stats;
  double record = 0, submit = 0;
  for (auto _ : state) {
    double t0 = ThreadSeconds();
    scene.Frame(++tick, parts);
    double t1 = ThreadSeconds();
    gl.Flush();
    double t2 = ThreadSeconds();
    record += t1 - t0;
    submit += t2 - t1;
    state.PauseTiming();
    stats = gl.TakeStats();
    glFinish();  // the GPU's own work is not what is measured here
    state.ResumeTiming();
  }
  state.counters["draw_calls"] = stats.DrawCalls;
  state.counters["clears"] = stats.Clears;
  // Thread CPU per frame: building the batches, then handing them to the driver.
  state.counters["record_ms"] = benchmark::Counter(record * 1e3, benchmark::Counter::kAvgIterations);
  state.counters["submit_ms"] = benchmark::Counter(submit * 1e3, benchmark::Counter::kAvgIterations);
}
// The whole frame, then each part alone (particles, polygons, sprites, text).
BENCHMARK(BM_PlayFrame)->Unit(benchmark::kMillisecond)->Arg(Scene::kAll)->Arg(Scene::kParticles)
    ->Arg(Scene::kPolygons)->Arg(Scene::kSprites)->Arg(Scene::kText);

}  // namespace

int main(int argc, char** argv) {
  if (!std::getenv("DISPLAY")) {
    std::printf("draw_bench: skipped, no display (run under xvfb-run -a)\n");
    return 0;
  }
  auto ctx = OffscreenContext::New();
  if (!ctx.ok()) {
    std::printf("draw_bench: skipped, %s\n", ctx.error().Text().c_str());
    return 0;
  }
  g_ctx = std::move(*ctx);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  g_ctx.reset();
  return 0;
}
