// The CPU profile of -cpuprofile: gperftools' sampling profiler, read with google-pprof.
#pragma once

#include <string>

#include "base/result.h"

namespace app {

// Creates or truncates path (mode 0666 before the umask) and starts the profiler writing to it.
// Errors: "create cpu profile: ..." and "start cpu profile: ...".
base::Status StartCPUProfile(const std::string& path);
// Stops the profiler and flushes the profile.
void StopCPUProfile();

}  // namespace app
