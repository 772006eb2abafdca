#include "app/profile.h"

#include <fcntl.h>
#include <gperftools/profiler.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "base/format.h"

namespace app {

base::Status StartCPUProfile(const std::string& path) {
  // The profiler opens the file itself but says nothing of why it could not; opening it here
  // first gives the reason.
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return base::Errorf("create cpu profile: open %s: %s", path, std::strerror(errno));
  ::close(fd);
  if (!ProfilerStart(path.c_str())) {
    return base::Errorf("start cpu profile: the profiler did not start (is one already running?)");
  }
  return base::Ok();
}

void StopCPUProfile() { ProfilerStop(); }

}  // namespace app
