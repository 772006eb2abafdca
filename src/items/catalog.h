// The item catalog: every item a pilot can fit, ranked weakest first within its category. On
// the wire an item is its category and its index in that ranking, so server and clients must
// rank identically; saves store names instead.
#pragma once

#include <cstdint>
#include <map>
#include <string_view>
#include <vector>

#include "items/category.h"
#include "items/item.h"

namespace items {

struct Catalog {
  // Ranked items by category; a category without items is absent. Never changed after loading.
  std::map<Category, std::vector<Item>, std::less<>> byCat;

  // The categories that hold items, in the fixed order.
  std::vector<Category> Categories() const;
  // The category's ranked list (empty when it has none); callers check indices themselves.
  const std::vector<Item>& Items(std::string_view cat) const;
  // Ascending indices of the category's items that the hull may carry.
  std::vector<int64_t> AllowedIndices(std::string_view cat, int64_t hull) const;
  // Buy price in credits, whole tens: the item's score position within the band
  // [floor, ceiling]. The stock item (free index) and unknown indices cost 0, Alien items ten
  // times the ceiling.
  int64_t Price(std::string_view cat, int64_t index, int64_t floor, int64_t ceiling, int64_t freeIndex) const;
};

// The catalog of the built-in item list. Never fails: a list that does not decode gives a
// catalog without items.
Catalog Load();
// The same from a given item list.
Catalog LoadFrom(std::string_view list);

}  // namespace items
