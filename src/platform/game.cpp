/*
 * Runs a game in a GLFW window and keeps the window's settings in one process-wide record. Setters
 * write that record and, where it applies, also change an open window, so they work before and
 * during the loop. Each pass of the loop polls events, lays out if needed, runs the updates that
 * are due, then draws and presents one frame; the GLFW callbacks reach the loop's input through
 * the window's user pointer. Offscreen contexts share GLFW with the loop through a user count, so
 * a successful InitGlfw must be matched by one ReleaseGlfw.
 */
#include "platform/game.h"

#include <epoxy/gl.h>
// epoxy first: GLFW must not pull in a GL header of its own.
#include <GLFW/glfw3.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

#include "platform/input.h"
#include "platform/keep_loaded.h"
#include "platform/pacer.h"

namespace platform {

namespace {

using Clock = std::chrono::steady_clock;

// Updates that run longer than this before a frame are falling behind the clock by themselves:
// what is still due then is dropped, so a frame is drawn at least this often.
constexpr auto kUpdateSlice = std::chrono::milliseconds(100);

// The window's settings and the loop's measurements; one window per process.
struct WindowState {
  Size size{1280, 720};
  std::string title = "Vexal";
  bool resizable = true;
  bool fullscreen = false;
  bool relayout = false;  // Layout is due before the next frame
  int tps = 120;
  GLFWwindow* window = nullptr;
  Size windowed{1280, 720};  // size to return to from full screen
  int windowed_x = 0, windowed_y = 0;
  double actual_tps = 0, actual_fps = 0;
  RenderStats last_stats;
  std::string clipboard;  // used when no window is open
  std::string glfw_error;
};

// Allocated once and never deleted, so the record stays usable even for calls made while statics
// are destroyed at exit.
WindowState& W() {
  static WindowState& w = *new WindowState();
  return w;
}

void OnGlfwError(int, const char* text) { W().glfw_error = text ? text : "unknown error"; }

// GLFW is shared by the frame loop and offscreen contexts; it stops when the last one ends.
int g_glfw_users = 0;

// Terminating GLFW also destroys its remaining windows, so callers destroy their own window first.
void ReleaseGlfw() {
  if (--g_glfw_users == 0) glfwTerminate();
}

base::Status InitGlfw() {
  // GLFW allows this call before glfwInit, and it has to come first so that a failing init leaves
  // its reason in glfw_error.
  glfwSetErrorCallback(OnGlfwError);
  if (g_glfw_users == 0 && !glfwInit()) {
    return base::Error("window: cannot open a display: " + W().glfw_error);
  }
  // Counted only after init succeeded; a caller that gets an error here must not call ReleaseGlfw.
  g_glfw_users++;
  // Hints persist from one window to the next, so each user starts from the defaults. Callers add
  // their own hints after this call and before creating the window.
  glfwDefaultWindowHints();
  glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
  glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 3);
  glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
  glfwWindowHint(GLFW_OPENGL_FORWARD_COMPAT, GLFW_TRUE);
  return base::Ok();
}

// Acts only on a real change of state. Repeating a request for full screen therefore cannot
// overwrite the saved windowed position and size with those of the full-screen window.
void ApplyFullscreen(bool on) {
  WindowState& w = W();
  if (!w.window) return;
  GLFWmonitor* current = glfwGetWindowMonitor(w.window);
  if (on && !current) {
    glfwGetWindowPos(w.window, &w.windowed_x, &w.windowed_y);
    glfwGetWindowSize(w.window, &w.windowed.W, &w.windowed.H);
    GLFWmonitor* m = glfwGetPrimaryMonitor();
    const GLFWvidmode* mode = m ? glfwGetVideoMode(m) : nullptr;
    if (m && mode) glfwSetWindowMonitor(w.window, m, 0, 0, mode->width, mode->height, mode->refreshRate);
  } else if (!on && current) {
    glfwSetWindowMonitor(w.window, nullptr, w.windowed_x, w.windowed_y, w.windowed.W, w.windowed.H, GLFW_DONT_CARE);
  }
}

// Where the logical screen lies in the framebuffer: scale and offset of the centred fit.
struct Fit {
  double scale = 1, x0 = 0, y0 = 0;
};
// The smaller ratio makes the whole screen fit, and the space left over is split into equal
// margins, floored to whole pixels. A 640x360 screen in a 1280x800 framebuffer gets min(2, 2.22) =
// 2, x0 = 0 and y0 = (800 - 720) / 2 = 40. An empty screen keeps scale 1, which avoids dividing by
// zero.
Fit FitScreen(Size screen, int fb_w, int fb_h) {
  Fit f;
  if (screen.W <= 0 || screen.H <= 0) return f;
  f.scale = std::min(static_cast<double>(fb_w) / screen.W, static_cast<double>(fb_h) / screen.H);
  f.x0 = std::floor((fb_w - screen.W * f.scale) / 2);
  f.y0 = std::floor((fb_h - screen.H * f.scale) / 2);
  return f;
}

struct LoopInput {
  Input input;
  Size screen;
  Fit fit;
  double fb_per_window_x = 1, fb_per_window_y = 1;
};

LoopInput* LoopOf(GLFWwindow* win) { return static_cast<LoopInput*>(glfwGetWindowUserPointer(win)); }

void OnKey(GLFWwindow* win, int key, int, int action, int) {
  // A held key counts as one press; its repeated characters still arrive through OnChar.
  if (action == GLFW_REPEAT) return;
  LoopOf(win)->input.OnKey(key, action == GLFW_PRESS);
}
void OnButton(GLFWwindow* win, int button, int action, int) {
  LoopOf(win)->input.OnMouseButton(button, action == GLFW_PRESS);
}
// Goes from window units to framebuffer pixels, then undoes the fit to reach logical coordinates.
// With 2 pixels per unit, x0 = 10 and scale 4, x = 105 becomes 210 and then 50. Positions over the
// margins fall outside the logical screen and are passed on unclamped.
void OnCursor(GLFWwindow* win, double x, double y) {
  LoopInput* l = LoopOf(win);
  double fx = x * l->fb_per_window_x, fy = y * l->fb_per_window_y;
  l->input.OnCursor((fx - l->fit.x0) / l->fit.scale, (fy - l->fit.y0) / l->fit.scale);
}
void OnScroll(GLFWwindow* win, double dx, double dy) { LoopOf(win)->input.OnScroll(dx, dy); }
void OnChar(GLFWwindow* win, unsigned int cp) { LoopOf(win)->input.OnChar(static_cast<char32_t>(cp)); }

}  // namespace

base::Error Termination() { return base::Error("regular termination"); }

void SetWindowSize(int w, int h) {
  WindowState& s = W();
  w = std::clamp(w, 1, 16384);
  h = std::clamp(h, 1, 16384);
  s.size = {w, h};
  s.windowed = {w, h};
  // In full screen the window is left alone; the size stored in windowed takes effect on leaving
  // it.
  if (s.window && !glfwGetWindowMonitor(s.window)) glfwSetWindowSize(s.window, w, h);
}

Size WindowSize() {
  WindowState& s = W();
  if (!s.window) return s.size;
  Size z;
  glfwGetWindowSize(s.window, &z.W, &z.H);
  return z;
}

void SetWindowTitle(const std::string& title) {
  W().title = title;
  if (W().window) glfwSetWindowTitle(W().window, title.c_str());
}

void SetWindowResizable(bool on) {
  W().resizable = on;
  if (W().window) glfwSetWindowAttrib(W().window, GLFW_RESIZABLE, on ? GLFW_TRUE : GLFW_FALSE);
}

void SetFullscreen(bool on) {
  W().fullscreen = on;
  ApplyFullscreen(on);
}

// The stored flag is only what was asked for, so an open window is asked for its actual state.
bool IsFullscreen() {
  WindowState& s = W();
  return s.window ? glfwGetWindowMonitor(s.window) != nullptr : s.fullscreen;
}

void RequestLayout() { W().relayout = true; }

Size FramebufferSize() {
  WindowState& s = W();
  if (!s.window) return s.size;
  Size z;
  glfwGetFramebufferSize(s.window, &z.W, &z.H);
  return z;
}

// The lower bound keeps the loop's 1.0 / tps finite.
void SetTPS(int tps) { W().tps = std::clamp(tps, 1, 1000); }
int TPS() { return W().tps; }
double ActualTPS() { return W().actual_tps; }
double ActualFPS() { return W().actual_fps; }
RenderStats LastFrameStats() { return W().last_stats; }

std::string ClipboardText() {
  WindowState& s = W();
  if (!s.window) return s.clipboard;
  const char* t = glfwGetClipboardString(s.window);
  // GLFW returns null when the clipboard is empty or holds no text.
  return t ? t : "";
}

void SetClipboardText(const std::string& text) {
  WindowState& s = W();
  s.clipboard = text;
  if (s.window) glfwSetClipboardString(s.window, text.c_str());
}

// Blocks until the loop ends. Closing the window and Termination both give Ok; a failed setup or
// any other update error is returned. A call made while the loop runs is refused, since there is
// only one window record.
base::Status RunGame(Game& game) {
  WindowState& s = W();
  if (s.window) return base::Error("window: the frame loop is already running");
  if (auto st = InitGlfw(); !st.ok()) return st;
  glfwWindowHint(GLFW_RESIZABLE, s.resizable ? GLFW_TRUE : GLFW_FALSE);
  glfwWindowHint(GLFW_VISIBLE, GLFW_TRUE);
  GLFWmonitor* monitor = s.fullscreen ? glfwGetPrimaryMonitor() : nullptr;
  // The mode is read for a windowed start too, because its refresh rate paces the frames below;
  // its size is used only in full screen.
  const GLFWvidmode* mode = glfwGetVideoMode(monitor ? monitor : glfwGetPrimaryMonitor());
  int ww = s.size.W, wh = s.size.H;
  if (monitor && mode) {
    ww = mode->width;
    wh = mode->height;
  }
  GLFWwindow* previous = glfwGetCurrentContext();
  GLFWwindow* win = glfwCreateWindow(ww, wh, s.title.c_str(), monitor, nullptr);
  if (!win) {
    ReleaseGlfw();
    return base::Error("window: cannot create the window: " + s.glfw_error);
  }
  s.window = win;
  // A full-screen start never passes through the saving step of ApplyFullscreen, so the size to
  // return to is set here.
  s.windowed = s.size;
  glfwMakeContextCurrent(win);
  glfwSwapInterval(1);
  KeepLoadedLibraries();  // the GL driver among them
  base::Status result = base::Ok();
  {
    // The enclosing block ends the renderer, its scope and the screen image while the window's
    // context still exists; the window is destroyed only after it.
    auto renderer = GLRenderer::New();
    if (!renderer.ok()) {
      result = renderer.error();
    } else {
      GLRenderer& gl = **renderer;
      ScopedRenderer scope(&gl);
      LoopInput loop;
      ScopedInput input_scope(&loop.input);
      // Set before the callbacks are installed, since they dereference it unchecked.
      glfwSetWindowUserPointer(win, &loop);
      glfwSetKeyCallback(win, OnKey);
      glfwSetMouseButtonCallback(win, OnButton);
      glfwSetCursorPosCallback(win, OnCursor);
      glfwSetScrollCallback(win, OnScroll);
      glfwSetCharCallback(win, OnChar);

      // Vsync does nothing under some servers (Xvfb), so frames are paced here too.
      int refresh = mode && mode->refreshRate > 0 ? mode->refreshRate : 60;
      const auto frame_period = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / refresh));
      Size outside{-1, -1};
      Image screen;
      auto last = Clock::now();
      UpdatePacer pacer;
      pacer.dt = pacer.backlog = 1.0 / s.tps;  // the first frame follows one update
      auto rate_start = last;
      int updates = 0, frames = 0;
      bool running = true;
      while (running && !glfwWindowShouldClose(win)) {
        auto frame_start = Clock::now();
        glfwPollEvents();
        // Layout when the window changes size.
        Size now_outside;
        glfwGetWindowSize(win, &now_outside.W, &now_outside.H);
        int fbw = 0, fbh = 0;
        glfwGetFramebufferSize(win, &fbw, &fbh);
        if (!(now_outside == outside) || !screen.Valid() || s.relayout) {
          s.relayout = false;
          outside = now_outside;
          // A minimised window can report a size of 0, so Layout is given at least 1x1.
          Size logical = game.Layout(std::max(outside.W, 1), std::max(outside.H, 1));
          logical.W = std::clamp(logical.W, 1, kMaxImageEdge);
          logical.H = std::clamp(logical.H, 1, kMaxImageEdge);
          // A new layout with the same logical size keeps the image instead of allocating another.
          if (!screen.Valid() || !(Size{screen.Width(), screen.Height()} == logical)) {
            screen = NewImage(logical.W, logical.H);
          }
          loop.screen = logical;
        }
        // Refreshed on every pass, as the framebuffer can change without a new layout. Events are
        // polled earlier in the pass, so cursor positions use the values of the pass before.
        loop.fit = FitScreen(loop.screen, fbw, fbh);
        loop.fb_per_window_x = outside.W > 0 ? static_cast<double>(fbw) / outside.W : 1;
        loop.fb_per_window_y = outside.H > 0 ? static_cast<double>(fbh) / outside.H : 1;

        // Every fixed-rate update due for the time that passed, however slow the last frame
        // was; only updates that take longer than the time they stand for are given up.
        auto t = Clock::now();
        pacer.dt = 1.0 / s.tps;
        int due = pacer.Due(std::chrono::duration<double>(t - last).count());
        // Takes the time already measured rather than a new reading, so the time spent updating
        // and drawing counts towards the next pass.
        last = t;
        for (; due > 0; due--) {
          // Tested before each update, so one that has started always finishes. With updates of 60
          // ms, the second starts at 60 ms, and at 120 ms the rest are dropped.
          if (Clock::now() - t > kUpdateSlice) {
            pacer.Drop();
            break;
          }
          loop.input.BeginTick();
          base::Status st = game.Update();
          updates++;
          if (!st.ok()) {
            // Termination leaves result at Ok, which is what makes it a normal end.
            if (!st.error().Is(Termination())) result = st;
            running = false;
            break;
          }
        }
        // The update that ends the game is not followed by a draw.
        if (!running) break;

        screen.Clear();
        game.Draw(screen);
        gl.Present(screen, fbw, fbh);
        s.last_stats = gl.TakeStats();
        glfwSwapBuffers(win);
        frames++;

        auto end = Clock::now();
        double span = std::chrono::duration<double>(end - rate_start).count();
        // Dividing by the measured span corrects for windows longer than a second: 123 updates in
        // 1.025 s give 120.
        if (span >= 1.0) {
          s.actual_tps = updates / span;
          s.actual_fps = frames / span;
          updates = frames = 0;
          rate_start = end;
        }
        auto deadline = frame_start + frame_period;
        // Sleeps only for what is left of the period, so time already spent waiting in the swap is
        // not added again. At 60 Hz a pass of 5 ms sleeps about 11.7 ms.
        if (end < deadline) std::this_thread::sleep_until(deadline);
      }
      screen = Image();
      // loop ends with this block, so the window must not keep its address.
      glfwSetWindowUserPointer(win, nullptr);
    }
  }
  glfwDestroyWindow(win);
  // From here the setters and getters fall back to the stored record, and RunGame can be called
  // again.
  s.window = nullptr;
  // Gives an offscreen context that was current before the loop its place back.
  if (previous) glfwMakeContextCurrent(previous);
  ReleaseGlfw();
  return result;
}

// On success the new context stays current on the calling thread. Each failure undoes the steps
// before it, so neither the window nor the GLFW count leaks.
base::Result<std::unique_ptr<OffscreenContext>> OffscreenContext::New() {
  if (auto st = InitGlfw(); !st.ok()) return st.error();
  glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
  glfwWindowHint(GLFW_RESIZABLE, GLFW_FALSE);
  GLFWwindow* win = glfwCreateWindow(16, 16, "offscreen", nullptr, nullptr);
  if (!win) {
    ReleaseGlfw();
    return base::Error("window: cannot create an offscreen context: " + W().glfw_error);
  }
  glfwMakeContextCurrent(win);
  auto r = GLRenderer::New();
  if (!r.ok()) {
    glfwDestroyWindow(win);
    ReleaseGlfw();
    return r.error();
  }
  std::unique_ptr<OffscreenContext> c(new OffscreenContext());
  c->window_ = win;
  c->renderer_ = std::move(*r);
  c->scope_ = std::make_unique<ScopedRenderer>(c->renderer_.get());
  return c;
}

// Undoes New in reverse: the scope holds a raw pointer to the renderer and goes first, the
// renderer goes while its context exists, and the window goes before GLFW may terminate.
OffscreenContext::~OffscreenContext() {
  scope_.reset();
  renderer_.reset();
  glfwDestroyWindow(static_cast<GLFWwindow*>(window_));
  ReleaseGlfw();
}

}  // namespace platform
