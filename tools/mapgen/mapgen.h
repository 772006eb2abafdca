// The built-in maps, generated: the default VXMAP with its atlas, the ASCII fallback and the small
// LVL. The same program always writes the same bytes.
#pragma once

#include <string>
#include <vector>

#include "base/result.h"
#include "design.h"

namespace mapgen {

inline constexpr const char* kTitle = "Orbital Crossfire";

struct File {
  std::string name;  // under assets/maps
  std::string bytes;
};

base::Result<std::vector<File>> Generate();

// The boards behind the files, for looking at a layout (mapgen --dump).
base::Result<Board> DefaultBoard();
base::Result<Board> ArenaBoard();
base::Result<Board> SmallBoard();

base::Result<std::string> DefaultVXMAP();
base::Result<std::string> ArenaASCII();
base::Result<std::string> SmallLVL();

}  // namespace mapgen
