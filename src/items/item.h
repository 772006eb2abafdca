// One catalogued item.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "items/category.h"
#include "items/mods.h"

namespace items {

struct Item {
  std::string Name;  // also the key under which saves store the item
  Category Cat;
  std::string Desc;      // one line in the items menu
  std::string LongDesc;
  items::Mods Mods;
  std::vector<int64_t> ShipsAllowed;  // hull ids; empty means every hull
  bool Signature = false;             // at most one per ship
  bool Alien = false;                 // priced at ten times the band ceiling

  // Strength score for ranking and pricing. Exact ties fall to the name, so every step keeps
  // the grouping it is written with.
  double Goodness() const;
  bool allowed(int64_t hull) const;
};

}  // namespace items
