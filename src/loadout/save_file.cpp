// "save.json": where it lives, its legacy copy, and its JSON form.
#include "base/files.h"
#include "loadout/save.h"
#include "loadout/save_json.h"

namespace loadout {
namespace {

using savejson::Json;

std::string dirOf(const std::string& path) {
  // "/a/save.json" gives "/a", and a bare "save.json" gives ".". For "/save.json" the result is
  // empty, which still works because callers append a name that begins with a slash.
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

// Left beside the save by a reset of all progress; while it exists the legacy pilot is never
// copied back.
std::string resetMarker(const std::string& path) { return dirOf(path) + "/save.reset"; }

// The keys have to match those in readBot; a key changed on one side alone would lose the field on
// loading.
Json botJson(const botSave& b) {
  Json j = Json::object();
  j["pilot"] = b.Pilot;
  j["hull"] = b.Hull;
  j["persona"] = b.Persona;
  j["freq"] = b.Freq;
  j["exp"] = b.Exp;
  j["loadout"] = savejson::names(b.Loadout);
  return j;
}

base::Status readBot(const Json& v, botSave& b) {
  // A null entry is accepted and leaves the bot at its defaults.
  if (v.is_null()) return base::Ok();
  if (!v.is_object()) return base::Error("want a bot");
  base::Status s = savejson::readString(v, "pilot", b.Pilot);
  // Each step runs only while the ones before it succeeded, so the first error is the one
  // returned. Fields read up to then remain in b, which the caller drops.
  if (s) s = savejson::readString(v, "hull", b.Hull);
  if (s) s = savejson::readString(v, "persona", b.Persona);
  if (s) s = savejson::readInt(v, "freq", b.Freq);
  if (s) s = savejson::readInt(v, "exp", b.Exp);
  if (s) s = savejson::readNames(v, "loadout", b.Loadout);
  return s;
}

}  // namespace

std::string EncodeSave(const SaveState& st) {
  Json j = Json::object();
  j["version"] = st.Version;
  j["money"] = st.Money;
  j["player_exp"] = st.PlayerExp;
  j["player_hull"] = st.PlayerHull;
  j["owned_hulls"] = savejson::strings(st.OwnedHulls);
  j["player_loadouts"] = savejson::hullNames(st.PlayerLoadouts);
  j["pilot_log"] = savejson::log(st.PilotLog, true);
  // An empty list is written as null, so it does not survive a round trip: it reads back as unset,
  // which means the arena's bots are kept.
  if (st.Bots && !st.Bots->empty()) {
    Json bots = Json::array();
    for (const botSave& b : *st.Bots) bots.push_back(botJson(b));
    j["bots"] = std::move(bots);
  } else {
    j["bots"] = nullptr;
  }
  return savejson::dump(j);
}

base::Result<SaveState> DecodeSave(std::string_view text) {
  const Json j = savejson::parse(text);
  // Malformed text shows up here as a discarded value, which has to be ruled out before any field
  // is read.
  if (j.is_discarded()) return base::Error("save: not valid JSON");
  if (!j.is_object()) return base::Error("save: want a JSON object");
  SaveState st;
  base::Status s = savejson::readInt(j, "version", st.Version);
  if (s) s = savejson::readInt(j, "money", st.Money);
  if (s) s = savejson::readInt(j, "player_exp", st.PlayerExp);
  if (s) s = savejson::readString(j, "player_hull", st.PlayerHull);
  if (s) s = savejson::readStrings(j, "owned_hulls", st.OwnedHulls);
  if (s) s = savejson::readHullNames(j, "player_loadouts", st.PlayerLoadouts);
  if (s) s = savejson::readLog(j, "pilot_log", st.PilotLog);
  if (s) {
    // Skipped for null as well as for a missing key, so Bots stays unset in both cases.
    if (const Json* bots = savejson::field(j, "bots")) {
      if (!bots->is_array()) {
        s = base::Error("bots: want a list");
      } else {
        // Created before the loop, so that "[]" gives an empty list, which removes the bots, and
        // not an unset one.
        st.Bots.emplace();
        for (const Json& v : *bots) {
          botSave b;
          // Assigns s and tests it in one condition. One bad bot ends the loop and fails the whole
          // save.
          if (s = readBot(v, b); !s) {
            s = base::Error::Wrap("bots", s.error());
            break;
          }
          st.Bots->push_back(std::move(b));
        }
      }
    }
  }
  // The partly filled state is dropped here, so a caller gets either a complete save or an error.
  if (!s) return base::Error::Wrap("save", s.error());
  return st;
}

// The marker is empty because its existence alone is what counts.
void markSaveReset(const std::string& path) { (void)base::WriteFileAtomic(resetMarker(path), "", 0644); }

void migrateLegacySave(const std::string& path) {
  // An existing save is not overwritten, and after a reset the marker keeps the legacy progress
  // from coming back.
  if (base::FileExists(path) || base::FileExists(resetMarker(path))) return;
  // Two steps up: from "cfg/vexal/save.json" to "cfg", then down into the legacy folder.
  const std::string legacy = dirOf(dirOf(path)) + "/dravenholt/save.json";
  base::Result<std::string> bytes = base::ReadFile(legacy, kMaxSaveBytes);
  if (!bytes) return;
  (void)base::WriteFileAtomic(path, *bytes, 0644);
}

base::Result<std::string> savePath() {
  base::Result<std::string> cfg = base::UserConfigDir();
  if (!cfg) return base::Error::Wrap("save path", cfg.error());
  const std::string dir = *cfg + "/vexal";
  // The folder must exist before the migration below, which writes into it.
  if (base::Status made = base::MakeDirs(dir); !made) return base::Error::Wrap("save path", made.error());
  std::string path = dir + "/save.json";
  migrateLegacySave(path);
  // The path is returned even if there is no file yet; reading it then fails in the caller.
  return path;
}

}  // namespace loadout
