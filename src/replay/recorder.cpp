#include "replay/recorder.h"

#include "base/files.h"
#include "loadout/save.h"
#include "recordstream/reader.h"
#include "recordstream/writer.h"

namespace replay {
namespace {

// A day of play at 120 steps a second is far below this; anything larger is not a recording.
constexpr uint64_t kMaxReplayBytes = 512ull << 20;

// The save the arena loaded, or nothing when its load would have changed nothing. Nothing
// writes the save between construction and the start of the recording.
std::vector<uint8_t> loadedSave() {
  base::Result<std::string> path = loadout::savePath();
  if (!path) return {};
  base::Result<std::string> bytes = base::ReadFile(*path, loadout::kMaxSaveBytes);
  if (!bytes || !loadout::DecodeSave(*bytes)) return {};
  return std::vector<uint8_t>(bytes->begin(), bytes->end());
}

}  // namespace

void Recorder::Record(const sim::Input& in) {
  rec.Inputs.push_back(watching ? held : in);
  stepping = watching;
}

void Recorder::Watch(server::Arena& a) {
  watching = true;
  if (const sim::Ship* p = a.Player()) held = p->Control;
  a.tap.Input = [this](const sim::Input& in) { took(in); };
  a.tap.Command = [this](const protocol::Command& c) { applied(c); };
  a.tap.TickDone = [this] { tickDone(); };
}

void Recorder::took(const sim::Input& in) {
  held = in;
  if (stepping) rec.Inputs.back() = in;
}

void Recorder::applied(const protocol::Command& c) {
  // Chat changes nothing in the match, and an admin login's text is a key, never stored; the
  // in-process player is admin from the start anyway.
  if (c.Kind == 18 || c.Kind == 22) return;
  if (stepping) {
    rec.Commands.push_back({Len() - 1, 0, c});
  } else {
    rec.Commands.push_back({Len(), idleTicks + 1, c});
  }
}

void Recorder::tickDone() {
  if (stepping) {
    stepping = false;
    idleTicks = 0;
  } else {
    idleTicks++;
  }
}

ShipInit shipInit(const sim::Ship& s) {
  ShipInit p;
  p.Stats = s.Stats;
  p.HullType = s.HullType;
  p.GunLevel = s.GunLevel;
  p.BombLevel = s.BombLevel;
  p.BombProx = s.BombProx;
  p.BulletDamageLevel = s.BulletDamageLevel;
  p.BulletDamageUpgrade = s.BulletDamageUpgrade;
  p.BombDamageLevel = s.BombDamageLevel;
  p.ShrapPercent = s.ShrapPercent;
  p.BombExplodePixels = s.BombExplodePixels;
  p.Pilot = s.Pilot;
  return p;
}

Recorder NewRecorder(const sim::Ship* player, const server::Config& cfg) {
  Recorder r;
  r.rec.Version = 1;
  r.rec.Cfg = ConfigSnap{cfg.ShipsPath,  cfg.GamePath,  cfg.MapPath, cfg.Seed,
                         cfg.PlayerShip, cfg.BotShips, cfg.ExtraBots, cfg.Mode, cfg.AllowTestGrant};
  if (player != nullptr) r.rec.Player = shipInit(*player);
  if (cfg.LoadSave) r.rec.Save = loadedSave();
  return r;
}

base::Result<std::vector<uint8_t>> Encode(const Recording& r) {
  auto bytes = recordstream::Encode(r);
  if (!bytes) return base::Error::Wrap("replay", bytes.error());
  return bytes;
}

base::Status Recorder::Save(const std::string& path) const {
  auto bytes = Encode(rec);
  if (!bytes) return bytes.error();
  const std::string_view view(reinterpret_cast<const char*>(bytes->data()), bytes->size());
  return base::WriteFile(path, view, 0666);
}

base::Result<Recording> Decode(std::span<const uint8_t> bytes) {
  auto r = recordstream::Decode<Recording>(bytes);
  if (!r) return base::Error::Wrap("replay", r.error());
  return r;
}

base::Result<Recording> Load(const std::string& path) {
  base::Result<std::string> bytes = base::ReadFile(path, kMaxReplayBytes);
  if (!bytes) return base::Error::Wrap("replay", bytes.error());
  return Decode(std::span(reinterpret_cast<const uint8_t*>(bytes->data()), bytes->size()));
}

}  // namespace replay
