#include "app/tokens.h"

#include <cstdio>
#include <ctime>
#include <optional>

#include "app/log.h"
#include "base/files.h"
#include "base/format.h"
#include "base/utf8.h"

namespace app {
namespace {

// Far more than any real table; a bigger file is not ours to parse, and none is ever written.
constexpr uint64_t kMaxTokenFile = kMaxTokenFileBytes;

// The table, none when the file exists but is not a table (unreadable, bad JSON, wrong shape).
std::optional<TokenTable> readTable(const std::string& path) {
  if (!base::FileExists(path)) return TokenTable{};
  auto bytes = base::ReadFile(path, kMaxTokenFile);
  if (!bytes.ok()) return std::nullopt;
  return parseTokens(*bytes);
}

void writeTable(const std::string& path, const TokenTable& t) {
  const std::string text = encodeTokens(t);
  // A file that the next start could not read back would lose every token in it.
  if (text.size() > kMaxTokenFile) {
    Logf("tokens: %s not written: %d bytes, more than it may hold", path, text.size());
    return;
  }
  (void)base::WriteFileAtomic(path, text, 0600);
}

// Moves a broken file out of the way so its contents can still be recovered by hand.
bool setAside(const std::string& path) {
  std::time_t now = std::time(nullptr);
  std::tm utc{};
  gmtime_r(&now, &utc);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%dT%H%M%SZ", &utc);
  return std::rename(path.c_str(), (path + ".broken-" + stamp).c_str()) == 0;
}

}  // namespace

std::string tokenFilePath() {
  auto dir = base::UserConfigDir();
  if (!dir.ok() || dir->empty()) return "";
  return *dir + "/vexal/tokens.json";
}

TokenTable loadTokens(const std::string& path) {
  if (path.empty()) return {};
  return readTable(path).value_or(TokenTable{});
}

TokenTable loadTokens() { return loadTokens(tokenFilePath()); }

void saveToken(const std::string& path, const std::string& addr, const std::string& token) {
  if (token.empty() || path.empty()) return;
  if (token.size() > kMaxStoredToken) {
    // The token is a secret, and this one is most likely junk: its size only.
    Logf("tokens: the token from %s is not stored: %d bytes, more than %d", addr, token.size(), kMaxStoredToken);
    return;
  }
  // JSON holds only UTF-8 text; anything else could not be written back.
  if (!base::ValidUTF8(addr) || !base::ValidUTF8(token)) return;
  auto table = readTable(path);
  if (!table) {
    if (!setAside(path)) return;
    table.emplace();
  }
  auto it = table->find(addr);
  if (it != table->end() && it->second == token) return;
  (*table)[addr] = token;
  writeTable(path, *table);
}

void saveToken(const std::string& addr, const std::string& token) {
  saveToken(tokenFilePath(), addr, token);
}

void wipeToken(const std::string& path, const std::string& addr) {
  if (path.empty()) return;
  auto table = readTable(path);
  if (!table || table->erase(addr) == 0) return;
  writeTable(path, *table);
}

void wipeToken(const std::string& addr) { wipeToken(tokenFilePath(), addr); }

}  // namespace app
