// Client tokens: the account token each server gave this pilot, by the address text used to
// reach it, in "tokens.json" of the per-user folder. The tokens are secrets: the file is private
// to the user (0600), replaced whole so a crash cannot lose it, and never logged.
#pragma once

#include <cstddef>
#include <string>

#include "app/token_table.h"

namespace app {

// A server's token longer than this is not stored (a real one is 32 characters).
inline constexpr size_t kMaxStoredToken = 4096;
// The token file is read up to this size, and no larger file is ever written.
inline constexpr size_t kMaxTokenFileBytes = 4u << 20;

// <config>/vexal/tokens.json, or "" when the configuration folder is unknown.
std::string tokenFilePath();

// The table at path; empty when the file is missing or not a JSON object of strings.
TokenTable loadTokens(const std::string& path);
TokenTable loadTokens();

// Stores token for addr; nothing for an empty token or path or when addr already holds it, and
// nothing but one log line for a token over kMaxStoredToken or a table too big to read back.
// A file that cannot be read as a table is renamed aside first rather than overwritten.
// Errors are dropped: a lost token only means the next join starts a new pilot.
void saveToken(const std::string& path, const std::string& addr, const std::string& token);
void saveToken(const std::string& addr, const std::string& token);

// Forgets addr's token; the file is untouched when it holds none.
void wipeToken(const std::string& path, const std::string& addr);
void wipeToken(const std::string& addr);

}  // namespace app
