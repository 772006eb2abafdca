/*
 * Converts between table and text through a JSON document, reporting bad input as none.
 */
#include "app/token_table.h"

#include <nlohmann/json.hpp>

namespace app {

std::optional<TokenTable> parseTokens(std::string_view text) {
  // The false turns parse exceptions off; bad text gives a discarded value.
  nlohmann::json doc = nlohmann::json::parse(text.begin(), text.end(), nullptr, false);
  if (doc.is_discarded() || !doc.is_object()) return std::nullopt;
  TokenTable t;
  for (auto& [addr, tok] : doc.items()) {
    // One wrong member rejects the whole table.
    if (!tok.is_string()) return std::nullopt;
    t[addr] = tok.get<std::string>();
  }
  return t;
}

std::string encodeTokens(const TokenTable& t) {
  nlohmann::json doc = nlohmann::json::object();
  for (auto& [addr, tok] : t) doc[addr] = tok;  // std::map: members in ascending byte order
  return doc.dump(2);
}

}  // namespace app
