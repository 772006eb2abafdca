// Field tables of the records that travel in snapshots and join acknowledgements. The names,
// order and types are the wire format: peers match fields by these names. Private members (the
// map information's indexes, the snapshot's ship index) are not listed, so they never travel.
// The simulation's shared records are declared here, beside their first traveller; later
// packages (messages, replays) include this header for them.
//
// Lists that a hostile host could make long name their bound, sized to what a real host sends
// with a wide margin; server messages bound every other list and text (messages_wire.h).
#pragma once

#include "maps/coverage.h"
#include "maps/limits.h"
#include "recordstream/type.h"
#include "sim/event.h"
#include "sim/geom.h"
#include "sim/records.h"
#include "snapshot/mapinfo.h"
#include "snapshot/world.h"

namespace sim {

VEXAL_WIRE_RECORD(Vec2, "sim.Vec2", {"X", &Vec2::X}, {"Y", &Vec2::Y})
VEXAL_WIRE_RECORD(Rect, "sim.Rect", {"X", &Rect::X}, {"Y", &Rect::Y}, {"W", &Rect::W},
                  {"H", &Rect::H})
VEXAL_WIRE_RECORD(Input, "sim.Input", {"Thrust", &Input::Thrust}, {"Reverse", &Input::Reverse},
                  {"Left", &Input::Left}, {"Right", &Input::Right}, {"Fire", &Input::Fire},
                  {"Bomb", &Input::Bomb}, {"LayMine", &Input::LayMine},
                  {"Afterburner", &Input::Afterburner})
VEXAL_WIRE_RECORD(ShipStats, "sim.ShipStats", {"MaxThrust", &ShipStats::MaxThrust},
                  {"MaxSpeed", &ShipStats::MaxSpeed}, {"RotationSpeed", &ShipStats::RotationSpeed},
                  {"Radius", &ShipStats::Radius}, {"MaxEnergy", &ShipStats::MaxEnergy},
                  {"Recharge", &ShipStats::Recharge},
                  {"BulletFireEnergy", &ShipStats::BulletFireEnergy},
                  {"BulletSpeed", &ShipStats::BulletSpeed}, {"BulletLife", &ShipStats::BulletLife},
                  {"FireCooldown", &ShipStats::FireCooldown},
                  {"MultifireFireEnergy", &ShipStats::MultifireFireEnergy},
                  {"MultifireCooldown", &ShipStats::MultifireCooldown},
                  {"BombFireEnergy", &ShipStats::BombFireEnergy},
                  {"ShrapnelMul", &ShipStats::ShrapnelMul},
                  {"ShrapnelRate", &ShipStats::ShrapnelRate},
                  {"ShrapnelLevel", &ShipStats::ShrapnelLevel},
                  {"BombSpeedFactor", &ShipStats::BombSpeedFactor},
                  {"BombCooldown", &ShipStats::BombCooldown}, {"MaxMines", &ShipStats::MaxMines},
                  {"MineEnergy", &ShipStats::MineEnergy}, {"MineDelay", &ShipStats::MineDelay},
                  {"BulletBounces", &ShipStats::BulletBounces},
                  {"BombBounces", &ShipStats::BombBounces}, {"SingleFire", &ShipStats::SingleFire},
                  {"MuzzleForward", &ShipStats::MuzzleForward}, {"GunSep", &ShipStats::GunSep},
                  {"MultifirePair", &ShipStats::MultifirePair},
                  {"MultifireDrift", &ShipStats::MultifireDrift},
                  {"MultifireSpread", &ShipStats::MultifireSpread},
                  {"Multifire", &ShipStats::Multifire}, {"BombShrapnel", &ShipStats::BombShrapnel},
                  {"AfterburnerEnergy", &ShipStats::AfterburnerEnergy},
                  {"AfterburnerSpeed", &ShipStats::AfterburnerSpeed},
                  {"AfterburnerThrust", &ShipStats::AfterburnerThrust},
                  {"MapZoom", &ShipStats::MapZoom})
VEXAL_WIRE_RECORD(Loadout, "sim.Loadout", {"EnergyScanner", &Loadout::EnergyScanner})
VEXAL_WIRE_RECORD(Wormhole, "sim.Wormhole", {"Pos", &Wormhole::Pos}, {"Radius", &Wormhole::Radius},
                  {"Dest", &Wormhole::Dest})
VEXAL_WIRE_RECORD(Event, "sim.Event", {"Type", &Event::Type}, {"Pos", &Event::Pos},
                  {"Vel", &Event::Vel}, {"IsBomb", &Event::IsBomb}, {"Level", &Event::Level},
                  {"Radius", &Event::Radius}, {"Killer", &Event::Killer},
                  {"Victim", &Event::Victim}, {"ExpGained", &Event::ExpGained},
                  {"MoneyReward", &Event::MoneyReward}, {"LowHealth", &Event::LowHealth},
                  {"BombDir", &Event::BombDir})

}  // namespace sim

namespace snapshot {

VEXAL_WIRE_RECORD(Ship, "snapshot.Ship", {"ID", &Ship::ID}, {"Name", &Ship::Name},
                  {"Pilot", &Ship::Pilot}, {"HullType", &Ship::HullType},
                  {"PersonaName", &Ship::PersonaName}, {"Pos", &Ship::Pos}, {"Vel", &Ship::Vel},
                  {"Angle", &Ship::Angle}, {"Stats", &Ship::Stats}, {"Control", &Ship::Control},
                  {"Loadout", &Ship::Loadout}, {"Energy", &Ship::Energy}, {"Alive", &Ship::Alive},
                  {"Benched", &Ship::Benched}, {"IsBot", &Ship::IsBot}, {"Warped", &Ship::Warped},
                  {"RespawnTimer", &Ship::RespawnTimer}, {"Score", &Ship::Score},
                  {"Bounty", &Ship::Bounty}, {"Exp", &Ship::Exp}, {"GunLevel", &Ship::GunLevel},
                  {"BombLevel", &Ship::BombLevel}, {"BombProx", &Ship::BombProx},
                  {"Freq", &Ship::Freq})
VEXAL_WIRE_RECORD(Bullet, "snapshot.Bullet", {"ID", &Bullet::ID}, {"OwnerID", &Bullet::OwnerID},
                  {"Pos", &Bullet::Pos}, {"Vel", &Bullet::Vel}, {"Level", &Bullet::Level},
                  {"Bounces", &Bullet::Bounces}, {"IsBomb", &Bullet::IsBomb},
                  {"IsMine", &Bullet::IsMine}, {"IsShrapnel", &Bullet::IsShrapnel})
VEXAL_WIRE_RECORD(FreqStanding, "snapshot.FreqStanding", {"Freq", &FreqStanding::Freq},
                  {"Value", &FreqStanding::Value})
VEXAL_WIRE_RECORD(ModeState, "snapshot.ModeState", {"Name", &ModeState::Name},
                  {"Status", &ModeState::Status}, {"Hill", &ModeState::Hill},
                  {"Over", &ModeState::Over}, {"ResetIn", &ModeState::ResetIn},
                  {"Winner", &ModeState::Winner}, {"Target", &ModeState::Target},
                  {"Prize", &ModeState::Prize}, {"Standings", &ModeState::Standings},
                  {"ShipLives", &ModeState::ShipLives})
// The most a snapshot carries, and what a host sends (project.h). A host merges at most 4,096
// events into a snapshot; the largest projectile floods seen hold 100,000 (7.2 MB decoded).
// Every text of a server message, a ship's name among them, holds at most kMaxText bytes, and
// every list or map that names no bound of its own (a mode's standings) kMaxEntries entries.
inline constexpr uint64_t kMaxText = 4096;
inline constexpr uint64_t kMaxEntries = 4096;
inline constexpr uint64_t kMaxShips = 4096;
inline constexpr uint64_t kMaxBullets = 262'144;
inline constexpr uint64_t kMaxEvents = 16'384;

VEXAL_WIRE_RECORD(World, "snapshot.World", {"Tick", &World::Tick}, {"AckSeq", &World::AckSeq},
                  {"Mode", &World::Mode},
                  {"Ships", &World::Ships, recordstream::MaxCount(kMaxShips)},
                  {"Bullets", &World::Bullets, recordstream::MaxCount(kMaxBullets)},
                  {"Events", &World::Events, recordstream::MaxCount(kMaxEvents)})
// A map's information holds no more than the largest map the loader makes: a render grid of
// maps::kMaxGridTiles, obstacles (with the asteroids among them) and safe zones each within what
// one index takes (maps::kMaxIndexEntries: the loader and the client refuse more, and every
// rectangle takes an entry), and a tileset. Hill zones and wormholes stand on tiles; a real map
// has a few. The tile atlas of an LVL is a BMP of 0.15 MB at most, a palette's PNG a few kB.
inline constexpr uint64_t kMaxIndexedRects = maps::kMaxIndexEntries;
inline constexpr uint64_t kMaxMapRects = maps::kMaxGridTiles;
inline constexpr uint64_t kMaxTileset = maps::kMaxTilesetBytes;
inline constexpr uint64_t kMaxGridHeld = maps::kMaxGridTiles * sizeof(uint16_t);
inline constexpr uint64_t kMaxMapListsHeld =
    kMaxGridHeld + 2 * kMaxIndexedRects * sizeof(sim::Rect) + kMaxTileset;
// A sixteenth more for the hill zones, the wormholes and the record's own fields.
inline constexpr uint64_t kMaxMapHeld = kMaxMapListsHeld + kMaxMapListsHeld / 16;

VEXAL_WIRE_RECORD(MapInfo, "snapshot.MapInfo", {"Width", &MapInfo::Width},
                  {"Height", &MapInfo::Height}, {"Wall", &MapInfo::Wall},
                  {"Bounce", &MapInfo::Bounce},
                  {"Obstacles", &MapInfo::Obstacles, recordstream::MaxCount(kMaxIndexedRects)},
                  {"Asteroids", &MapInfo::Asteroids, recordstream::MaxCount(kMaxIndexedRects)},
                  {"SafeZone", &MapInfo::SafeZone},
                  {"SafeZones", &MapInfo::SafeZones, recordstream::MaxCount(kMaxIndexedRects)},
                  {"HillZones", &MapInfo::HillZones, recordstream::MaxCount(kMaxMapRects)},
                  {"Wormholes", &MapInfo::Wormholes, recordstream::MaxCount(kMaxMapRects)},
                  {"Tileset", &MapInfo::Tileset, recordstream::MaxCount(kMaxTileset)},
                  {"TileGrid", &MapInfo::TileGrid, recordstream::MaxCount(maps::kMaxGridTiles)},
                  {"GridCols", &MapInfo::GridCols}, {"GridRows", &MapInfo::GridRows},
                  {"GridTile", &MapInfo::GridTile})

}  // namespace snapshot
