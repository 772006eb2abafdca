// The content of a replay file: the arena settings that rebuild the match, the player ship as it
// started, and one input per fixed step. The file is one record stream whose single value is a
// Recording; readers match fields by name, so fields added later are skipped by older readers.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "protocol/messages_wire.h"
#include "recordstream/type.h"
#include "sim/records.h"
#include "snapshot/wire.h"

namespace replay {

// The arena settings of the recorded match (the Config fields of the same names).
struct ConfigSnap {
  std::string ShipsPath;
  std::string GamePath;
  std::string MapPath;
  int64_t Seed = 0;
  std::string PlayerShip;
  std::array<std::string, 3> BotShips;
  int64_t ExtraBots = 0;
  std::string Mode;
  // Whether the test grant was admitted: recorded commands may ask for it. Older files lack it,
  // and carry no commands either.
  bool AllowTestGrant = false;
};

// The player ship when recording began: after the pilot save and the join, before the first step.
struct ShipInit {
  sim::ShipStats Stats;
  std::string HullType;
  int64_t GunLevel = 0;
  int64_t BombLevel = 0;
  int64_t BombProx = 0;
  int64_t BulletDamageLevel = 0;
  int64_t BulletDamageUpgrade = 0;
  int64_t BombDamageLevel = 0;
  int64_t ShrapPercent = 0;
  int64_t BombExplodePixels = 0;
  // The callsign the join gave the ship: kills are settled by pilot name, so playback needs it.
  std::string Pilot;
};

// A command the arena applied for the player during the recording. With Idle 0 it came in the
// tick that stepped input Step, before that tick's steps; with Idle n it came in the n-th tick
// after input Step - 1 that stepped nothing (the menu was open), so it goes before input Step.
struct RecordedCmd {
  int64_t Step = 0;
  int64_t Idle = 0;
  protocol::Command Cmd;
};

struct Recording {
  int64_t Version = 1;
  ConfigSnap Cfg;
  ShipInit Player;
  std::vector<sim::Input> Inputs;
  // The local pilot save exactly as the arena loaded it at construction, empty when none was
  // loaded. It replaces bots and draws from the generators, so playback applies it again.
  std::vector<uint8_t> Save;
  // Purchases, sales, hull changes, spectating and admin commands, in the order applied. Files
  // written before commands were kept lack it and play as they always did.
  std::vector<RecordedCmd> Commands;
};

VEXAL_WIRE_RECORD(ConfigSnap, "replay.ConfigSnap", {"ShipsPath", &ConfigSnap::ShipsPath},
                  {"GamePath", &ConfigSnap::GamePath}, {"MapPath", &ConfigSnap::MapPath},
                  {"Seed", &ConfigSnap::Seed}, {"PlayerShip", &ConfigSnap::PlayerShip},
                  {"BotShips", &ConfigSnap::BotShips}, {"ExtraBots", &ConfigSnap::ExtraBots},
                  {"Mode", &ConfigSnap::Mode}, {"AllowTestGrant", &ConfigSnap::AllowTestGrant})
VEXAL_WIRE_RECORD(ShipInit, "replay.ShipInit", {"Stats", &ShipInit::Stats},
                  {"HullType", &ShipInit::HullType}, {"GunLevel", &ShipInit::GunLevel},
                  {"BombLevel", &ShipInit::BombLevel}, {"BombProx", &ShipInit::BombProx},
                  {"BulletDamageLevel", &ShipInit::BulletDamageLevel},
                  {"BulletDamageUpgrade", &ShipInit::BulletDamageUpgrade},
                  {"BombDamageLevel", &ShipInit::BombDamageLevel},
                  {"ShrapPercent", &ShipInit::ShrapPercent},
                  {"BombExplodePixels", &ShipInit::BombExplodePixels},
                  {"Pilot", &ShipInit::Pilot})
VEXAL_WIRE_RECORD(RecordedCmd, "replay.RecordedCmd", {"Step", &RecordedCmd::Step},
                  {"Idle", &RecordedCmd::Idle}, {"Cmd", &RecordedCmd::Cmd})
VEXAL_WIRE_RECORD(Recording, "replay.Recording", {"Version", &Recording::Version},
                  {"Cfg", &Recording::Cfg}, {"Player", &Recording::Player},
                  {"Inputs", &Recording::Inputs}, {"Save", &Recording::Save},
                  {"Commands", &Recording::Commands})

}  // namespace replay
