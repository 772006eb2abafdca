// A static that exit destroys, for the exit-destructor check to find: a check that finds nothing
// here has stopped reading the objects (see tools/exit_destructors.sh).
#include <cstddef>
#include <vector>

namespace exitprobe {

inline const std::vector<int>& exitProbe() {
  static const std::vector<int> t(64, 1);
  return t;
}

size_t exitProbeSize() { return exitProbe().size(); }

}  // namespace exitprobe
