// Decoding of the item list. The only file of the package that includes the JSON reader.
#include <nlohmann/json.hpp>

#include "base/embed.h"
#include "items/catalog.h"
#include "items/raw.h"

VEXAL_EMBEDDED(items_json)

namespace items {
namespace {

using json = nlohmann::json;

// Thrown inside this file only, when an entry has a key of the wrong type.
struct badList {};

void readString(const json& e, const char* key, std::string& out) {
  auto it = e.find(key);
  if (it == e.end() || it->is_null()) return;
  if (!it->is_string()) throw badList{};
  out = it->get<std::string>();
}

// Whole numbers only, within 64 bits: a count of 1.5 or 1.0 is a wrongly typed value.
int64_t readInt(const json& v) {
  if (v.is_null()) return 0;
  if (v.is_number_unsigned()) {
    const auto u = v.get<uint64_t>();
    if (u > static_cast<uint64_t>(INT64_MAX)) throw badList{};
    return static_cast<int64_t>(u);
  }
  if (!v.is_number_integer()) throw badList{};
  return v.get<int64_t>();
}

rawItem readEntry(const json& e) {
  rawItem r;
  if (e.is_null()) return r;
  if (!e.is_object()) throw badList{};
  readString(e, "name", r.name);
  readString(e, "short_description", r.shortDesc);
  readString(e, "long_description", r.longDesc);
  if (auto it = e.find("types"); it != e.end() && !it->is_null()) {
    if (!it->is_object()) throw badList{};
    for (const auto& [name, count] : it->items()) r.types.emplace_back(name, readInt(count));
  }
  if (auto it = e.find("properties"); it != e.end() && !it->is_null()) {
    if (!it->is_object()) throw badList{};
    for (const auto& [key, value] : it->items()) r.properties[key] = value.dump();
  }
  if (auto it = e.find("ships_allowed"); it != e.end() && !it->is_null()) {
    if (!it->is_array()) throw badList{};
    for (const auto& v : *it) r.shipsAllowed.push_back(readInt(v));
  }
  if (auto it = e.find("disabled"); it != e.end() && !it->is_null()) {
    if (!it->is_boolean()) throw badList{};
    r.disabled = it->get<bool>();
  }
  return r;
}

}  // namespace

Catalog LoadFrom(std::string_view list) {
  // Nothing escapes: a list that does not decode yields the empty catalog.
  try {
    const json doc = json::parse(list.begin(), list.end(), nullptr, false);
    if (doc.is_discarded() || !doc.is_object()) return {};
    std::vector<rawItem> entries;
    if (auto it = doc.find("items"); it != doc.end() && !it->is_null()) {
      if (!it->is_array()) return {};
      entries.reserve(it->size());
      for (const auto& e : *it) entries.push_back(readEntry(e));
    }
    return build(entries);
  } catch (...) {
    return {};
  }
}

Catalog Load() { return LoadFrom(items_json_bytes()); }

}  // namespace items
