// mapgen OUTDIR: writes the built-in maps (default.vxmap, default.txt, smallmap.lvl) into OUTDIR.
// mapgen --dump default|arena|small: prints a layout as text.
#include <cstdio>
#include <string>

#include "base/files.h"
#include "mapgen.h"

// Returns 2 for wrong usage and 1 when building or writing fails. Three arguments without --dump
// in front end in the usage message.
int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "--dump") {
    const std::string which = argv[2];
    // Any name other than default or arena selects the small map, even a misspelled one.
    auto b = which == "default" ? mapgen::DefaultBoard() : which == "arena" ? mapgen::ArenaBoard() : mapgen::SmallBoard();
    if (!b.ok()) {
      std::fprintf(stderr, "mapgen: %s\n", b.error().Text().c_str());
      return 1;
    }
    std::fputs(b->Dump().c_str(), stdout);
    return 0;
  }
  if (argc != 2) {
    std::fprintf(stderr, "usage: mapgen OUTDIR | mapgen --dump default|arena|small\n");
    return 2;
  }
  auto files = mapgen::Generate();
  if (!files.ok()) {
    std::fprintf(stderr, "mapgen: %s\n", files.error().Text().c_str());
    return 1;
  }
  // Writing starts only after generation has succeeded as a whole, but a failed write leaves the
  // earlier files in place.
  for (const mapgen::File& f : *files) {
    base::Status st = base::WriteFile(std::string(argv[1]) + "/" + f.name, f.bytes, 0644);
    if (!st.ok()) {
      std::fprintf(stderr, "mapgen: %s\n", st.error().Text().c_str());
      return 1;
    }
  }
  return 0;
}
