#include "server/account.h"

#include <sys/random.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <vector>

#include "base/files.h"
#include "loadout/save_json.h"

namespace server {
namespace {

// Host files may hold many pilots with long logs; anything larger is kept aside unread.
constexpr uint64_t kMaxAccountBytes = 256ull << 20;

int64_t steadyNow() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

std::string dirOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

// Renames the file to the first free ".bad" name; false when it cannot be set aside.
bool setAside(const std::string& path) {
  for (int i = 1; i <= 100; i++) {
    const std::string to = path + (i == 1 ? std::string(".bad") : ".bad." + std::to_string(i));
    if (base::FileExists(to)) continue;
    return std::rename(path.c_str(), to.c_str()) == 0;
  }
  return false;
}

}  // namespace

bool validToken(std::string_view token) {
  if (token.empty() || token.size() > kMaxTokenBytes) return false;
  return std::all_of(token.begin(), token.end(), [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-' || c == '_';
  });
}

std::string mintToken() {
  unsigned char buf[16];
  size_t got = 0;
  while (got < sizeof buf) {
    const ssize_t n = ::getrandom(buf + got, sizeof buf - got, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      return "";
    }
    got += static_cast<size_t>(n);
  }
  static constexpr char hex[] = "0123456789abcdef";
  std::string out;
  for (unsigned char b : buf) {
    out.push_back(hex[b >> 4]);
    out.push_back(hex[b & 15]);
  }
  return out;
}

accountStore newAccountStore(const std::string& path) {
  accountStore st;
  st.path = path;
  st.clock = steadyNow;
  (void)base::MakeDirs(dirOf(path));
  if (!base::FileExists(path)) return st;

  bool whole = false;
  if (base::Result<std::string> bytes = base::ReadFile(path, kMaxAccountBytes)) {
    const loadout::savejson::Json j = loadout::savejson::parse(*bytes);
    if (j.is_object()) {
      whole = true;
      for (auto it = j.begin(); it != j.end(); ++it) {
        base::Result<loadout::PilotSave> rec = loadout::savejson::readPilot(it.value());
        if (!rec || !validToken(it.key())) {
          whole = false;  // the good records are kept, the file is kept aside for the rest
          continue;
        }
        st.accounts[it.key()] = std::move(*rec);
        st.touch(it.key());
      }
    }
  }
  if (!whole) {
    // What cannot be read back must not be lost by the next flush.
    if (!setAside(path)) st.held = true;
    if (!st.accounts.empty()) st.dirty = true;
  }
  st.evict();
  return st;
}

const loadout::PilotSave* accountStore::get(std::string_view token) {
  auto it = accounts.find(std::string(token));
  if (it == accounts.end()) return nullptr;
  touch(it->first);
  return &it->second;
}

void accountStore::put(std::string_view token, loadout::PilotSave rec) {
  if (!validToken(token)) return;
  const std::string key(token);
  accounts[key] = std::move(rec);
  touch(key);
  dirty = true;
  evict();
}

void accountStore::evict() {
  if (accounts.size() <= kMaxAccounts) return;
  std::vector<std::pair<uint64_t, std::string>> order;
  order.reserve(seen.size());
  for (const auto& [token, at] : seen) order.emplace_back(at, token);
  std::sort(order.begin(), order.end());
  const size_t drop = accounts.size() - kAccountsKept;
  for (size_t i = 0; i < drop && i < order.size(); i++) {
    accounts.erase(order[i].second);
    seen.erase(order[i].second);
  }
  dirty = true;
}

void accountStore::flush(bool force) {
  if (!dirty || held) return;
  const int64_t now = clock ? clock() : steadyNow();
  if (!force && lastFlush && now - *lastFlush < kFlushEveryNanos) return;
  loadout::savejson::Json j = loadout::savejson::Json::object();
  for (const auto& [token, rec] : accounts) j[token] = loadout::savejson::pilot(rec);
  lastFlush = now;
  // Tokens are secrets: owner-only. A failed write stays dirty and is tried again 2 s later.
  if (base::WriteFileAtomic(path, loadout::savejson::dump(j), 0600)) dirty = false;
}

void accountStore::clear() {
  accounts.clear();
  seen.clear();
  dirty = false;
}

}  // namespace server
