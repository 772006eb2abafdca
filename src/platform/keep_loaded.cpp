#include "platform/keep_loaded.h"

#include <dlfcn.h>
#include <link.h>

#include <string>
#include <vector>

namespace platform {

void KeepLoadedLibraries() {
#if defined(__SANITIZE_ADDRESS__)
  std::vector<std::string> names;
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void* out) {
        if (info->dlpi_name != nullptr && info->dlpi_name[0] != '\0') {
          static_cast<std::vector<std::string>*>(out)->emplace_back(info->dlpi_name);
        }
        return 0;
      },
      &names);
  // Outside the walk, which holds the loader's lock. Never closed: that is the point.
  for (const std::string& n : names) (void)dlopen(n.c_str(), RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE);
#endif
}

}  // namespace platform

#if defined(__SANITIZE_ADDRESS__)
// Every program that opens a GL context links this. The leak checker's tracer scans each live
// thread's dynamic TLS blocks, and when a block starts 16 bytes into a page it takes the 16 bytes
// in front for the block's start and size. The sanitizer's allocator puts one in 256 small blocks
// there, behind its own chunk header, so now and then the GL driver's 32-byte TLS block of the
// main thread reads as a range from near address 0, and the tracer dies at exit on it ("Tracer
// caught signal 11", "LeakSanitizer has encountered a fatal error"). Without that bookkeeping the
// blocks are roots all the same: the leak checker counts what the loader allocates as reachable.
extern "C" const char* __asan_default_options() { return "intercept_tls_get_addr=0"; }
#endif
