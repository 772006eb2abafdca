// What the client tokens file fuzz target checks for any input, shared with the test that
// replays the saved seeds: parsing never crashes, and a table that parses, written as the client
// writes it, parses back as the same table.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "app/token_table.h"

namespace fuzzcheck {

// Empty when all is well, else what went wrong.
inline std::string CheckTokens(std::span<const uint8_t> data) {
  auto t = app::parseTokens(std::string_view(reinterpret_cast<const char*>(data.data()), data.size()));
  if (!t) return "";
  auto back = app::parseTokens(app::encodeTokens(*t));
  if (!back) return "the written table does not parse";
  if (*back != *t) return "the written table parses as another table";
  return "";
}

}  // namespace fuzzcheck
