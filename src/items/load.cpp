// Decoding of the item list. The only file of the package that includes the JSON reader.
#include <nlohmann/json.hpp>

#include "base/embed.h"
#include "items/catalog.h"
#include "items/raw.h"

VEXAL_EMBEDDED(items_json)

namespace items {
namespace {

using json = nlohmann::json;

// Each reader answers false when a key holds a value of the wrong type: the whole list then
// counts as undecodable.
bool readString(const json& e, const char* key, std::string& out) {
  auto it = e.find(key);
  if (it == e.end() || it->is_null()) return true;
  if (!it->is_string()) return false;
  out = it->get<std::string>();
  return true;
}

// Whole numbers only, within 64 bits: a count of 1.5 or 1.0 is a wrongly typed value.
bool readInt(const json& v, int64_t& out) {
  out = 0;
  if (v.is_null()) return true;
  if (v.is_number_unsigned()) {
    const auto u = v.get<uint64_t>();
    if (u > static_cast<uint64_t>(INT64_MAX)) return false;
    out = static_cast<int64_t>(u);
    return true;
  }
  if (!v.is_number_integer()) return false;
  out = v.get<int64_t>();
  return true;
}

// The value under key when present and not null, else nullptr; ok turns false when it is
// present with another type than wanted.
const json* member(const json& e, const char* key, json::value_t want, bool& ok) {
  auto it = e.find(key);
  if (it == e.end() || it->is_null()) return nullptr;
  if (it->type() != want) {
    ok = false;
    return nullptr;
  }
  return &*it;
}

bool readEntry(const json& e, rawItem& r) {
  if (e.is_null()) return true;
  if (!e.is_object()) return false;
  bool ok = readString(e, "name", r.name) && readString(e, "short_description", r.shortDesc) &&
            readString(e, "long_description", r.longDesc);
  if (const json* types = member(e, "types", json::value_t::object, ok)) {
    for (const auto& [name, count] : types->items()) {
      int64_t n = 0;
      ok = ok && readInt(count, n);
      r.types.emplace_back(name, n);
    }
  }
  if (const json* props = member(e, "properties", json::value_t::object, ok)) {
    for (const auto& [key, value] : props->items()) r.properties[key] = value.dump();
  }
  if (const json* hulls = member(e, "ships_allowed", json::value_t::array, ok)) {
    for (const auto& v : *hulls) {
      int64_t id = 0;
      ok = ok && readInt(v, id);
      r.shipsAllowed.push_back(id);
    }
  }
  if (const json* off = member(e, "disabled", json::value_t::boolean, ok)) r.disabled = off->get<bool>();
  return ok;
}

}  // namespace

Catalog LoadFrom(std::string_view list) {
  // Nothing escapes the JSON reader: a list that does not decode yields the empty catalog.
  try {
    const json doc = json::parse(list.begin(), list.end(), nullptr, false);
    if (doc.is_discarded() || !doc.is_object()) return {};
    std::vector<rawItem> entries;
    if (auto it = doc.find("items"); it != doc.end() && !it->is_null()) {
      if (!it->is_array()) return {};
      entries.reserve(it->size());
      for (const auto& e : *it) {
        if (!readEntry(e, entries.emplace_back())) return {};
      }
    }
    return build(entries);
  } catch (...) {
    return {};
  }
}

Catalog Load() { return LoadFrom(items_json_bytes()); }

}  // namespace items
