// Entries of the item list as decoded, before they are filed and ranked.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "items/catalog.h"
#include "items/mods.h"

namespace items {

struct rawItem {
  std::string name;
  std::string shortDesc;
  std::string longDesc;
  std::vector<std::pair<std::string, int64_t>> types;  // type name -> count
  PropMap properties;
  std::vector<int64_t> shipsAllowed;
  bool disabled = false;
};

// Files, filters and ranks decoded entries: the second half of LoadFrom, free of the JSON reader.
Catalog build(const std::vector<rawItem>& entries);

}  // namespace items
