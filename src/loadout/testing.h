// Shared by this package's tests: the built-in catalog and item lookups by name.
#pragma once

#include <gtest/gtest.h>

#include <string_view>

#include "items/catalog.h"

namespace loadout::testing {

inline const items::Catalog& catalog() {
  static const items::Catalog c = items::Load();
  return c;
}

inline int64_t indexOf(std::string_view cat, std::string_view name) {
  const auto& l = catalog().Items(cat);
  for (size_t i = 0; i < l.size(); i++) {
    if (l[i].Name == name) return static_cast<int64_t>(i);
  }
  ADD_FAILURE() << name;
  return -1;
}

}  // namespace loadout::testing
