// JSON forms of the save records. Include only where files are read or written: the JSON library
// is slow to compile. Everything here is inline so that a host's account store can use it without
// linking the manager.
//
// Reading follows the files of earlier versions: unknown keys are skipped, a missing or null key
// leaves the field at zero, and a value of the wrong type fails the whole read.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

#include "base/format.h"
#include "base/result.h"
#include "loadout/save.h"

namespace loadout::savejson {

using Json = nlohmann::ordered_json;

// Two-space indentation, no trailing newline; bytes that are not UTF-8 become U+FFFD rather
// than failing the write.
inline std::string dump(const Json& j) { return j.dump(2, ' ', false, Json::error_handler_t::replace); }

// The parsed document, or a discarded value for bad JSON (never throws).
inline Json parse(std::string_view text) { return Json::parse(text.begin(), text.end(), nullptr, false); }

// The key's value, or nullptr when it is missing or null.
inline const Json* field(const Json& o, const char* key) {
  auto it = o.find(key);
  if (it == o.end() || it->is_null()) return nullptr;
  return &*it;
}

inline base::Status readInt(const Json& o, const char* key, int64_t& out) {
  const Json* v = field(o, key);
  if (v == nullptr) return base::Ok();
  if (v->is_number_unsigned()) {
    const auto u = v->get<uint64_t>();
    if (u > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) return base::Errorf("%s: integer out of range", key);
    out = static_cast<int64_t>(u);
    return base::Ok();
  }
  if (v->is_number_integer()) {
    out = v->get<int64_t>();
    return base::Ok();
  }
  return base::Errorf("%s: want an integer", key);
}

inline base::Status readString(const Json& o, const char* key, std::string& out) {
  const Json* v = field(o, key);
  if (v == nullptr) return base::Ok();
  if (!v->is_string()) return base::Errorf("%s: want a string", key);
  out = v->get<std::string>();
  return base::Ok();
}

inline base::Status readBool(const Json& o, const char* key, bool& out) {
  const Json* v = field(o, key);
  if (v == nullptr) return base::Ok();
  if (!v->is_boolean()) return base::Errorf("%s: want true or false", key);
  out = v->get<bool>();
  return base::Ok();
}

inline base::Status readStrings(const Json& o, const char* key, std::vector<std::string>& out) {
  const Json* v = field(o, key);
  if (v == nullptr) return base::Ok();
  if (!v->is_array()) return base::Errorf("%s: want a list", key);
  out.clear();
  for (const Json& e : *v) {
    if (!e.is_string()) return base::Errorf("%s: want a list of strings", key);
    out.push_back(e.get<std::string>());
  }
  return base::Ok();
}

inline base::Status namesOf(const Json& v, NameSet& out) {
  if (v.is_null()) return base::Ok();
  if (!v.is_object()) return base::Error("want an object of item names");
  for (auto it = v.begin(); it != v.end(); ++it) {
    if (!it.value().is_string()) return base::Errorf("%s: want an item name", it.key());
    out[it.key()] = it.value().get<std::string>();
  }
  return base::Ok();
}

inline base::Status readNames(const Json& o, const char* key, NameSet& out) {
  const Json* v = field(o, key);
  if (v == nullptr) return base::Ok();
  if (base::Status s = namesOf(*v, out); !s) return base::Error::Wrap(key, s.error());
  return base::Ok();
}

// Hull key -> item names.
inline base::Status readHullNames(const Json& o, const char* key, std::map<std::string, NameSet>& out) {
  const Json* v = field(o, key);
  if (v == nullptr) return base::Ok();
  if (!v->is_object()) return base::Errorf("%s: want an object of hulls", key);
  for (auto it = v->begin(); it != v->end(); ++it) {
    NameSet names;
    if (base::Status s = namesOf(it.value(), names); !s) return base::Errorf("%s: %s: %w", key, it.key(), s.error());
    out[it.key()] = std::move(names);
  }
  return base::Ok();
}

inline Json names(const NameSet& n) {
  Json j = Json::object();
  for (const auto& [cat, name] : n) j[cat] = name;
  return j;
}

inline Json hullNames(const std::map<std::string, NameSet>& m) {
  Json j = Json::object();
  for (const auto& [hull, n] : m) j[hull] = names(n);
  return j;
}

inline Json strings(const std::vector<std::string>& v) {
  Json j = Json::array();
  for (const std::string& s : v) j.push_back(s);
  return j;
}

inline Json logEntry(const LogEntry& e) {
  Json j = Json::object();
  j["when"] = e.When;
  if (e.Unix != 0) j["unix"] = e.Unix;
  if (e.Session != 0) j["session"] = e.Session;
  j["victim"] = e.Victim;
  j["money"] = e.Money;
  j["exp"] = e.Exp;
  if (e.Death) j["death"] = true;
  if (e.Prize) j["prize"] = true;
  if (e.Credits != 0) j["credits"] = e.Credits;
  return j;
}

// An empty log is written as null when nullWhenEmpty, as in the local save.
inline Json log(const std::vector<LogEntry>& l, bool nullWhenEmpty) {
  if (l.empty() && nullWhenEmpty) return nullptr;
  Json j = Json::array();
  for (const LogEntry& e : l) j.push_back(logEntry(e));
  return j;
}

inline base::Status readLogEntry(const Json& v, LogEntry& e) {
  if (v.is_null()) return base::Ok();
  if (!v.is_object()) return base::Error("want a log entry");
  base::Status s = readString(v, "when", e.When);
  if (s) s = readInt(v, "unix", e.Unix);
  if (s) s = readInt(v, "session", e.Session);
  if (s) s = readString(v, "victim", e.Victim);
  if (s) s = readInt(v, "money", e.Money);
  if (s) s = readInt(v, "exp", e.Exp);
  if (s) s = readBool(v, "death", e.Death);
  if (s) s = readBool(v, "prize", e.Prize);
  if (s) s = readInt(v, "credits", e.Credits);
  return s;
}

// Entries past the log's limit are dropped (the oldest, as the log is newest first).
inline base::Status readLog(const Json& o, const char* key, std::vector<LogEntry>& out) {
  const Json* v = field(o, key);
  if (v == nullptr) return base::Ok();
  if (!v->is_array()) return base::Errorf("%s: want a list", key);
  out.clear();
  for (const Json& e : *v) {
    if (out.size() == kMaxLogEntries) break;
    LogEntry entry;
    if (base::Status s = readLogEntry(e, entry); !s) return base::Error::Wrap(key, s.error());
    out.push_back(std::move(entry));
  }
  return base::Ok();
}

inline Json pilot(const PilotSave& p) {
  Json j = Json::object();
  j["money"] = p.Money;
  j["exp"] = p.Exp;
  j["hull"] = p.Hull;
  j["owned_hulls"] = strings(p.OwnedHulls);
  j["loadouts"] = hullNames(p.Loadouts);
  j["pilot_log"] = log(p.PilotLog, false);
  return j;
}

inline base::Result<PilotSave> readPilot(const Json& v) {
  if (!v.is_object()) return base::Error("want an account record");
  PilotSave p;
  base::Status s = readInt(v, "money", p.Money);
  if (s) s = readInt(v, "exp", p.Exp);
  if (s) s = readString(v, "hull", p.Hull);
  if (s) s = readStrings(v, "owned_hulls", p.OwnedHulls);
  if (s) s = readHullNames(v, "loadouts", p.Loadouts);
  if (s) s = readLog(v, "pilot_log", p.PilotLog);
  if (!s) return s.error();
  return p;
}

}  // namespace loadout::savejson
