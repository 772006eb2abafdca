/*
 * Files decoded list entries into ranked lists, one per category, and answers questions about them
 * by category and index. build filters and files the entries, then sorts each list once when all
 * are in. An item's index is its position in that sorted list, so changing the rank order changes
 * which item an index means to AllowedIndices and Price. Both go through Items, which gives an
 * empty list for an unknown category.
 */
#include "items/catalog.h"
#include "items/raw.h"

#include <algorithm>
#include <cmath>

#include "base/numconv.h"

namespace items {
namespace {

// The first category in the fixed order whose type name has a count above 0.
const std::string_view* categoryOf(const rawItem& e) {
  // The category order decides, not the entry's own: an entry typed both Equipment and Bomb is
  // filed under Bomb. TypeNames and AllCategories must line up by index.
  for (size_t i = 0; i < TypeNames.size(); i++) {
    for (const auto& [name, count] : e.types) {
      if (name == TypeNames[i] && count > 0) return &AllCategories[i];
    }
  }
  return nullptr;
}

bool hasType(const rawItem& e, std::string_view type) {
  for (const auto& [name, count] : e.types) {
    if (name == type && count > 0) return true;
  }
  return false;
}

// Non-Signature items first, then weakest first, then by name (bytes). A stable sort keeps
// full ties in list order.
bool rankedBefore(const Item& a, const Item& b) {
  if (a.Signature != b.Signature) return !a.Signature;
  const double ga = a.Goodness();
  const double gb = b.Goodness();
  // Compared exactly, as a tolerance would break the strict ordering that the sort needs.
  if (!(ga == gb)) return ga < gb;
  return a.Name < b.Name;
}

int64_t timesTen(int64_t v) {
  int64_t out = 0;
  if (__builtin_mul_overflow(v, int64_t{10}, &out)) return v < 0 ? INT64_MIN : INT64_MAX;
  return out;
}

}  // namespace

Catalog build(const std::vector<rawItem>& entries) {
  Catalog c;
  for (const rawItem& e : entries) {
    if (e.disabled) continue;
    const std::string_view* cat = categoryOf(e);
    if (cat == nullptr) continue;
    Item it;
    it.Mods = modsFor(*cat, e.properties);
    if (*cat == Equipment && it.Mods == noopMods) continue;  // equipment without effect
    it.Name = e.name;
    it.Cat = Category(*cat);
    it.Desc = e.shortDesc;
    it.LongDesc = e.longDesc;
    it.ShipsAllowed = e.shipsAllowed;
    it.Signature = e.shortDesc.find("[S]") != std::string::npos;
    it.Alien = hasType(e, "Alien Tech");
    // Creates the list on first use, so a category without items has no key. std::move is only a
    // cast, so it.Cat is still intact when it serves as the key.
    c.byCat[it.Cat].push_back(std::move(it));
  }
  for (auto& [cat, list] : c.byCat) std::stable_sort(list.begin(), list.end(), rankedBefore);
  return c;
}

std::vector<Category> Catalog::Categories() const {
  std::vector<Category> out;
  // Walks the fixed order, because the map iterates in the order of its sorted keys.
  for (std::string_view cat : AllCategories) {
    if (byCat.find(cat) != byCat.end()) out.emplace_back(cat);
  }
  return out;
}

const std::vector<Item>& Catalog::Items(std::string_view cat) const {
  static const std::vector<Item>& none = *new std::vector<Item>;  // never destroyed
  auto it = byCat.find(cat);
  return it == byCat.end() ? none : it->second;
}

std::vector<int64_t> Catalog::AllowedIndices(std::string_view cat, int64_t hull) const {
  std::vector<int64_t> out;
  const auto& list = Items(cat);
  for (size_t i = 0; i < list.size(); i++) {
    // The index counts the skipped items too, so it can be passed straight to Price.
    if (list[i].allowed(hull)) out.push_back(static_cast<int64_t>(i));
  }
  return out;
}

int64_t Catalog::Price(std::string_view cat, int64_t index, int64_t floor, int64_t ceiling, int64_t freeIndex) const {
  const auto& list = Items(cat);
  if (index < 0 || static_cast<uint64_t>(index) >= list.size() || index == freeIndex) return 0;
  const Item& item = list[static_cast<size_t>(index)];
  // Decided before the scores are read, since Alien items are left out of lo and hi below.
  if (item.Alien) return timesTen(ceiling);
  // The score range leaves out the stock item and Alien items; Signature items count.
  bool found = false;
  double lo = 0, hi = 0;
  for (size_t i = 0; i < list.size(); i++) {
    if (static_cast<int64_t>(i) == freeIndex || list[i].Alien) continue;
    const double g = list[i].Goodness();
    if (!found || g < lo) lo = g;
    if (!found || g > hi) hi = g;
    found = true;
  }
  double frac = 0;
  // When all scores are equal, frac stays 0, which gives the floor and avoids dividing by zero.
  if (lo < hi) frac = (item.Goodness() - lo) / (hi - lo);
  const double fl = static_cast<double>(floor);
  const double price = fl + frac * (static_cast<double>(ceiling) - fl);
  // Rounds to whole tens, halves away from zero: 1400 stays, 305 becomes 310.
  return base::SaturateCast<int64_t>(std::round(price / 10) * 10);
}

}  // namespace items
