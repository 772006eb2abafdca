#include "app/shell.h"

// Under the leak checker: libdbus, which SDL's audio start-up reaches, keeps buffers of its
// connection that nothing frees. D-Bus calls nothing of ours, so no leak of ours has it on its
// stack. (What the libraries unloaded at exit held, platform::KeepLoadedLibraries keeps.)
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus\n"; }

int main(int argc, char** argv) { return app::Main(argc, argv); }
