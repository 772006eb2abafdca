#include <cstdio>
#include <cstring>

#include "buildinfo/buildinfo.h"

int main(int argc, char** argv) {
  for (int k = 1; k < argc; k++) {
    if (std::strcmp(argv[k], "-version") == 0 || std::strcmp(argv[k], "--version") == 0) {
      std::printf("vexal %s (%s, %s)\n", buildinfo::Version, buildinfo::Commit, buildinfo::Date);
      return 0;
    }
  }
  std::printf("vexal %s: the simulation core is built; the window and play screen are not yet.\n",
              buildinfo::Version);
  return 0;
}
