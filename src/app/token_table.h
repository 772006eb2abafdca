// The text of the client's tokens file: a JSON object of strings, server address -> token. Pure
// functions from bytes to records and back, without file access.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace app {

using TokenTable = std::map<std::string, std::string>;

// The table the text holds; none unless it is a JSON object whose every member is a string.
std::optional<TokenTable> parseTokens(std::string_view text);
// The file's text: two-space indented, members in ascending byte order. Entries must be valid
// UTF-8, as every parsed table's are (saveToken stores no other).
std::string encodeTokens(const TokenTable& t);

}  // namespace app
