#include "base/files.h"
#include "base/format.h"
#include "maps/builtin.h"
#include "maps/limits.h"
#include "maps/readers.h"

namespace maps {

namespace {

bool endsWith(const std::string& s, std::string_view suffix) {
  return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

std::string lower(std::string s) {
  for (char& c : s) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  }
  return s;
}

// Every client of the arena is sent the atlas: one past the bound is refused here, not by them.
base::Result<Map> atlasWithin(base::Result<Map> m) {
  if (m.ok() && m->Tileset.size() > kMaxTilesetBytes) {
    return base::Error(base::Sprintf("tileset of %d bytes is too large (at most %d)", m->Tileset.size(),
                                     kMaxTilesetBytes));
  }
  return m;
}

base::Result<Map> load(const std::string& path) {
  if (path == "smallmap") return ParseLVL(BuiltinSmallLVL());
  if (!path.empty()) {
    auto data = base::ReadFile(path, kMaxMapFileBytes);
    if (!data.ok()) return data.error();
    const std::string p = lower(path);
    if (endsWith(p, ".vxmap")) return LoadVXMAP(*data);
    if (endsWith(p, ".lvl")) return ParseLVL(*data);
    return ParseASCII(*data);
  }
  // A default file that exists but is broken is an error, not a reason to fall back.
  if (auto data = base::ReadFile("data/maps/default.vxmap", kMaxMapFileBytes); data.ok()) {
    return LoadVXMAP(*data);
  }
  if (auto data = base::ReadFile("data/maps/default.txt", kMaxMapFileBytes); data.ok()) {
    return ParseASCII(*data);
  }
  if (!BuiltinDefaultVXMAP().empty()) return LoadVXMAP(BuiltinDefaultVXMAP());
  return ParseASCII(BuiltinDefaultASCII());
}

}  // namespace

base::Result<Map> LoadDefaultOr(const std::string& path) { return atlasWithin(load(path)); }

}  // namespace maps
