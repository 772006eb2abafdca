// The leak suppressions of sound_test, the one list for the whole program: add to it here.
// SDL's audio start-up connects to D-Bus (under a display it may autolaunch a session bus), and
// libdbus keeps buffers of that connection until the process ends; they are not ours.
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus\n"; }
