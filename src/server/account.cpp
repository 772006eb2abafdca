#include "server/account.h"

#include <sys/random.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <vector>

#include "base/files.h"
#include "base/log.h"
#include "base/utf8.h"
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

}  // namespace

bool validToken(std::string_view token) {
  return !token.empty() && token.size() <= kMaxTokenBytes && base::ValidUTF8(token);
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

accountsFile readAccounts(std::string_view bytes) {
  accountsFile f;
  const loadout::savejson::Json j = loadout::savejson::parse(bytes);
  if (!j.is_object()) return f;
  f.whole = true;
  // Keys are kept whatever their form: the file is the host's own, and a key the clients can no
  // longer present still costs nothing to keep.
  for (auto it = j.begin(); it != j.end(); ++it) {
    base::Result<loadout::PilotSave> rec = loadout::savejson::readPilot(it.value());
    if (!rec) {
      f.whole = false;  // the good records are kept, the file is kept aside for the rest
      continue;
    }
    f.records.emplace_back(it.key(), std::move(*rec));
  }
  return f;
}

accountStore newAccountStore(const std::string& path, accountWriterOptions o) {
  accountStore st;
  st.path = path;
  st.clock = steadyNow;
  if (!o.log) o.log = base::LogLine;
  if (!o.moveAside) o.moveAside = moveAccountsAside;
  (void)base::MakeDirs(dirOf(path));

  bool whole = true;
  if (base::FileExists(path)) {
    whole = false;
    if (base::Result<std::string> bytes = base::ReadFile(path, kMaxAccountBytes)) {
      accountsFile f = readAccounts(*bytes);
      whole = f.whole;
      for (auto& [token, rec] : f.records) {
        st.accounts[token] = std::move(rec);
        st.touch(token);
      }
    }
  }
  bool asidePending = false;
  if (!whole) {
    if (o.moveAside(path)) {
      o.log(base::Sprintf("host accounts: %s could not be read back whole and is kept aside as %s.bad*", path, path));
    } else {
      asidePending = true;
      o.log(base::Sprintf("host accounts: cannot move the unreadable %s aside; the pilots stay in memory and "
                          "saving is retried", path));
    }
    // The records that were read go into the fresh file at the first flush.
    if (!st.accounts.empty()) {
      st.dirty = true;
      for (const auto& [token, rec] : st.accounts) st.changed.insert(token);
    }
  }
  // The writer starts from what the file holds: nothing when it was not read whole.
  const std::map<std::string, loadout::PilotSave> none;
  st.writer = std::make_unique<accountWriter>(path, whole ? st.accounts : none, asidePending, std::move(o));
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
  if (token.empty()) return;
  const std::string key(token);
  accounts[key] = std::move(rec);
  touch(key);
  changed.insert(key);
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
    changed.insert(order[i].second);
  }
  dirty = true;
}

void accountStore::flush(bool force) {
  if (!dirty) return;
  const int64_t now = clock ? clock() : steadyNow();
  if (!force && lastFlush && now - *lastFlush < kFlushEveryNanos) return;
  // Only copies of what changed cross to the writer; it keeps the rest of the file itself.
  accountChanges c;
  for (const std::string& token : changed) {
    auto it = accounts.find(token);
    c.records[token] = it == accounts.end() ? std::nullopt : std::optional<loadout::PilotSave>(it->second);
  }
  changed.clear();
  dirty = false;
  lastFlush = now;
  writer->submit(std::move(c));
}

void accountStore::clear() {
  accounts.clear();
  seen.clear();
  changed.clear();
  dirty = false;
  accountChanges wipe;
  wipe.wipe = true;
  writer->submit(std::move(wipe));
}

}  // namespace server
