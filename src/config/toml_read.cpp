/*
 * Copies values out of a parsed TOML table into the caller's fields, checking each node's type
 * first. Readers made from one root share its error slot: the first failure fills it, and from
 * then on get returns null, so a decoder can run to its end without testing after each read. Table
 * hands the slot and the longer path to a child reader. The readers point into the table that
 * parseToml returned, so that table has to outlive them.
 */
#include "config/toml_read.h"

#include <cmath>
#include <sstream>

#include "base/format.h"

namespace config {

namespace {
std::string_view typeName(const toml::node& n) {
  switch (n.type()) {
    case toml::node_type::table: return "table";
    case toml::node_type::array: return "array";
    case toml::node_type::string: return "string";
    case toml::node_type::integer: return "integer";
    case toml::node_type::floating_point: return "float";
    case toml::node_type::boolean: return "boolean";
    case toml::node_type::date: return "date";
    case toml::node_type::time: return "time";
    case toml::node_type::date_time: return "date-time";
    default: return "value";
  }
}
}  // namespace

std::string tomlReader::keyPath(std::string_view key) const {
  return path.empty() ? std::string(key) : path + "." + std::string(key);
}

void tomlReader::fail(std::string_view key, std::string_view want, const toml::node& n) {
  // Later errors are dropped, so the report names the first problem met.
  if (*err) return;
  *err = base::Error(base::Sprintf("toml: %s: want %s, got %s", keyPath(key), want, typeName(n)));
}

const toml::node* tomlReader::get(std::string_view key) const {
  // An absent table, an earlier error and an absent key all look the same to the typed reads,
  // which then leave their field alone.
  if (!t || *err) return nullptr;
  return t->get(key);
}

void tomlReader::Real(std::string_view key, double& out) {
  const toml::node* n = get(key);
  if (!n) return;
  // A value written as 410 parses as an integer node, not a float, so both forms have to be tried.
  if (auto* i = n->as_integer()) {
    out = static_cast<double>(i->get());
    return;
  }
  auto* f = n->as_floating_point();
  if (!f) return fail(key, "a number", *n);
  // TOML itself allows inf and nan, so the parser lets them through to here.
  if (!std::isfinite(f->get())) {
    *err = base::Error(base::Sprintf("toml: %s: want a finite number, got %v", keyPath(key), f->get()));
    return;
  }
  out = f->get();
}

void tomlReader::Int(std::string_view key, int64_t& out) {
  const toml::node* n = get(key);
  if (!n) return;
  auto* i = n->as_integer();
  if (!i) return fail(key, "an integer", *n);
  out = i->get();
}

void tomlReader::Bool(std::string_view key, bool& out) {
  const toml::node* n = get(key);
  if (!n) return;
  auto* b = n->as_boolean();
  if (!b) return fail(key, "a boolean", *n);
  out = b->get();
}

void tomlReader::Text(std::string_view key, std::string& out) {
  const toml::node* n = get(key);
  if (!n) return;
  auto* s = n->as_string();
  if (!s) return fail(key, "a string", *n);
  out = s->get();
}

void tomlReader::IntList(const toml::node& n, std::string_view key, std::vector<int64_t>& out) {
  // The node comes from the caller, not from get, so the check for an earlier error is repeated
  // here.
  if (*err) return;
  auto* a = n.as_array();
  if (!a) return fail(key, "an array of integers", n);
  out.clear();
  for (const toml::node& e : *a) {
    auto* i = e.as_integer();
    if (!i) return fail(key, "an array of integers", e);
    out.push_back(i->get());
  }
}

tomlReader tomlReader::Table(std::string_view key) {
  tomlReader sub{nullptr, keyPath(key), err};
  const toml::node* n = get(key);
  if (!n) return sub;
  sub.t = n->as_table();
  if (!sub.t) fail(key, "a table", *n);
  return sub;
}

base::Result<toml::table> parseToml(std::string_view text) {
  // parse_error is itself a std::exception, so it is caught first; the other order would lose the
  // line and column.
  try {
    return toml::parse(text);
  } catch (const toml::parse_error& e) {
    return base::Error(base::Sprintf("toml: line %d column %d: %s", static_cast<int64_t>(e.source().begin.line),
                                     static_cast<int64_t>(e.source().begin.column), e.description()));
  } catch (const std::exception& e) {
    return base::Error(base::Sprintf("toml: %s", e.what()));
  }
}

}  // namespace config
