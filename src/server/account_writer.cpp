/*
 * Keeps the accounts file in step with changed pilot records. The constructor encodes the initial
 * records into mirror_ before it starts the thread; each batch of changes then goes through apply,
 * which updates mirror_, and write, which puts out the whole file from it. Only changed records
 * are encoded again, since mirror_ holds text ready to be joined.
 */
#include "server/account_writer.h"

#include <cstdio>
#include <utility>

#include "base/files.h"
#include "base/format.h"
#include "base/log.h"
#include "loadout/save_json.h"

namespace server {

std::string encodeAccountRecord(const loadout::PilotSave& rec) {
  const std::string flat = loadout::savejson::dump(loadout::savejson::pilot(rec));
  std::string out;
  out.reserve(flat.size() + flat.size() / 8);
  for (char c : flat) {
    out.push_back(c);
    // JSON escapes newlines within strings, so a raw one is only layout and can take the extra
    // indentation.
    if (c == '\n') out += "  ";
  }
  return out;
}

std::string encodeAccountsFile(const std::map<std::string, std::string>& records) {
  if (records.empty()) return "{}";
  // Four bytes for the outer braces and their newlines, ten a record for punctuation and
  // indentation; escapes in a token may need more, and the string then grows.
  size_t size = 4;
  for (const auto& [token, rec] : records) size += token.size() + rec.size() + 10;
  std::string out;
  out.reserve(size);
  out += "{\n";
  bool first = true;
  for (const auto& [token, rec] : records) {
    if (!first) out += ",\n";
    first = false;
    out += "  ";
    out += loadout::savejson::dump(loadout::savejson::Json(token));
    out += ": ";
    out += rec;
  }
  out += "\n}";
  return out;
}

void accountChanges::merge(accountChanges&& later) {
  if (later.wipe) {
    wipe = true;
    // A wipe is applied before the records beside it, so earlier ones must go or they would
    // outlive it.
    records.clear();
  }
  for (auto& [token, rec] : later.records) records[token] = std::move(rec);
}

bool moveAccountsAside(const std::string& path) {
  for (int i = 1; i <= 100000; i++) {
    const std::string to = path + (i == 1 ? std::string(".bad") : ".bad." + std::to_string(i));
    if (base::FileExists(to)) continue;
    return std::rename(path.c_str(), to.c_str()) == 0;
  }
  return false;
}

accountWriter::accountWriter(std::string path, const std::map<std::string, loadout::PilotSave>& initial,
                             bool asidePending, accountWriterOptions o)
    : path_(std::move(path)), opt_(std::move(o)), asidePending_(asidePending) {
  if (!opt_.log) opt_.log = base::LogLine;
  if (!opt_.moveAside) opt_.moveAside = moveAccountsAside;
  for (const auto& [token, rec] : initial) mirror_[token] = encodeAccountRecord(rec);
  loadout::writerHooks h;
  h.retryEvery = opt_.retryEvery;
  h.failed = [this](const base::Status& st) {
    opt_.log(base::Sprintf("host accounts: %s; the pilots stay in memory and the write is retried",
                           st.error().Text()));
  };
  h.recovered = [this] { opt_.log(base::Sprintf("host accounts: %s written again", path_)); };
  thread_ = std::make_unique<loadout::writerThread<accountChanges>>(
      [this](accountChanges c) { return apply(std::move(c)); }, std::move(h));
}

// Ends the thread while the members apply uses still exist.
accountWriter::~accountWriter() { thread_.reset(); }

base::Status accountWriter::apply(accountChanges c) {
  if (c.wipe) {
    mirror_.clear();
    // Gone for good: nothing of the old file is held back from the next write.
    (void)std::remove(path_.c_str());
    asidePending_ = false;
    // A wipe alone leaves no file, not an empty object.
    if (c.records.empty()) return base::Ok();
  }
  for (auto& [token, rec] : c.records) {
    if (rec) {
      // Applying the same changes again after a failed write leaves the mirror the same.
      mirror_[token] = encodeAccountRecord(*rec);
    } else {
      mirror_.erase(token);
    }
  }
  return write();
}

base::Status accountWriter::write() {
  if (asidePending_) {
    // What could not be read must not be lost under the next write.
    if (base::FileExists(path_) && !opt_.moveAside(path_)) {
      // asidePending_ stays set, so the next attempt tries the move again before writing.
      return base::Errorf("cannot move the unreadable %s aside", path_);
    }
    asidePending_ = false;
  }
  // Tokens are secrets: the file is the owner's only.
  return base::WriteFileAtomic(path_, encodeAccountsFile(mirror_), 0600);
}

}  // namespace server
