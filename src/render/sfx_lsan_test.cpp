// The leak suppressions of render_test, the one list for the whole program: add to it here.
// SDL's audio start-up connects to D-Bus (under a display it may autolaunch a session bus), and
// libdbus keeps buffers of that connection until the process ends; they are not ours. Mesa, X and
// GLFW, reached by the drawing tests under a display, leave theirs at exit too.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libdbus\nleak:libGLX\nleak:libGL\nleak:libLLVM\nleak:dri\nleak:libX11\nleak:libxcb\nleak:libglfw\n"
         "leak:swrast\n";
}
