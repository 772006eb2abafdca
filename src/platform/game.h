// The frame loop: a window, a fixed update rate, one draw per displayed frame, and a logical
// screen scaled to the window. The window opens only when RunGame starts, so paths that never
// run the loop need no display.
#pragma once

#include <memory>
#include <string>

#include "base/result.h"
#include "platform/gl_renderer.h"
#include "platform/image.h"

namespace platform {

struct Size {
  int W = 0, H = 0;
  friend bool operator==(const Size&, const Size&) = default;
};

class Game {
 public:
  virtual ~Game() = default;
  // One update at the fixed rate. Return Termination() to end the loop normally; any other error
  // ends it and RunGame returns that error.
  virtual base::Status Update() = 0;
  // One frame onto the logical screen, cleared to transparent black before each call.
  virtual void Draw(const Image& screen) = 0;
  // Window size in screen units -> logical screen size. Called at start and whenever the window
  // size changes.
  virtual Size Layout(int outside_w, int outside_h) = 0;
};

// The value Update returns to end the loop regularly.
base::Error Termination();

// Opens the window and runs the loop until the game ends it or the window is closed.
base::Status RunGame(Game& game);

// Window settings: before RunGame they set how the window opens; during it they act at once.
void SetWindowSize(int w, int h);
Size WindowSize();
void SetWindowTitle(const std::string& title);
void SetWindowResizable(bool on);
void SetFullscreen(bool on);
bool IsFullscreen();
// Asks the running loop to call Layout again before its next frame, for a game whose logical
// size changed while the window's did not.
void RequestLayout();
// The window's framebuffer in device pixels; the window size before the window opens.
Size FramebufferSize();
void SetTPS(int tps);  // updates per second, 120 unless set
int TPS();
// Rates measured over the last second of the loop.
double ActualTPS();
double ActualFPS();
// Counters of the renderer for the last presented frame.
RenderStats LastFrameStats();

// A hidden window whose OpenGL context draws images without a frame loop: for tests and
// benchmarks. Fails when no display is available.
class OffscreenContext {
 public:
  static base::Result<std::unique_ptr<OffscreenContext>> New();
  ~OffscreenContext();
  GLRenderer& Renderer() { return *renderer_; }

 private:
  OffscreenContext() = default;
  void* window_ = nullptr;
  std::unique_ptr<GLRenderer> renderer_;
  std::unique_ptr<ScopedRenderer> scope_;
};

}  // namespace platform
