// Typed reads from a toml++ table. toml++'s own getters convert loosely, so each read checks the
// node's type: an absent key keeps the field's value, an integer is accepted for a real, and
// anything else of the wrong type (or a non-finite real) is an error naming the key's path.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <toml++/toml.h>

#include "base/error.h"
#include "base/result.h"

namespace config {

// Ships and game files are read whole up to this size; a designer's file with long comments
// or many hulls fits many times over.
inline constexpr uint64_t kMaxTomlFileBytes = 16ull << 20;

struct tomlReader {
  const toml::table* t = nullptr;  // null: the table is absent, every read keeps its field
  std::string path;                // "ships.warbird", for error texts
  std::optional<base::Error>* err;  // the first error of the whole document

  void Real(std::string_view key, double& out);
  void Int(std::string_view key, int64_t& out);
  void Bool(std::string_view key, bool& out);
  void Text(std::string_view key, std::string& out);
  void IntList(const toml::node& n, std::string_view key, std::vector<int64_t>& out);
  // The sub-table at key; absent gives a reader that keeps every field, another type an error.
  tomlReader Table(std::string_view key);

  std::string keyPath(std::string_view key) const;
  void fail(std::string_view key, std::string_view want, const toml::node& n);
  const toml::node* get(std::string_view key) const;
};

// Parses a document, turning the parser's exception into an error value.
base::Result<toml::table> parseToml(std::string_view text);

// Runs decode over a parsed document and returns its record, or the first error.
template <class T, class F>
base::Result<T> decodeToml(std::string_view text, F&& decode) {
  base::Result<toml::table> doc = parseToml(text);
  if (!doc.ok()) return doc.error();
  std::optional<base::Error> err;
  T out{};
  tomlReader root{&*doc, "", &err};
  decode(root, out);
  if (err) return *err;
  return out;
}

}  // namespace config
