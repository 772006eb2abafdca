// What a tile code means: its gameplay kind, the registry of special objects with their ASCII
// glyphs, and the placement records every map reader produces.
#pragma once

#include <compare>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace maps {

// 0 is no tile; 1 to 190 are the classic codes, 256 and up take their kinds from the map's table.
using TileType = uint16_t;

// Tile coordinates: column and row, growing right and down; may be negative.
struct TilePos {
  int64_t X = 0;  // the format's integers are 64-bit: any anchor a file can hold is read
  int64_t Y = 0;

  auto operator<=>(const TilePos&) const = default;
};

// One placed tile, or the top-left tile of a multi-tile object.
struct Placement {
  TilePos Anchor;
  TileType Code = 0;

  bool operator==(const Placement&) const = default;
};

enum Kind : uint8_t {
  KindEmpty = 0,
  KindSolid = 1,
  KindSafe = 2,
  KindDecor = 3,
  KindAsteroid = 4,
  KindHill = 5,
};

// "empty", "solid", ...; values outside the table read "empty".
std::string_view String(Kind k);
// Solid, safe, asteroid and hill take part in play; everything else is only drawn.
bool isGameplayKind(Kind k);

// The gameplay kind of one atlas code.
struct ExtTile {
  uint8_t Kind = 0;
  std::string Name;

  bool operator==(const ExtTile&) const = default;
};

// Kinds of atlas codes; ordered so every walk of it is the same.
using ExtTable = std::map<TileType, ExtTile>;

// The built-in kinds of codes a map's table does not list.
bool IsSafe(TileType c);
bool IsHill(TileType c);
bool isAsteroid(TileType c);
bool IsSolid(TileType c);
Kind classicKind(TileType c);

// The kind of c under a map's table (its entry as stored, whatever the value), else the classic one.
Kind kindOf(TileType c, const ExtTable* ext);

enum TileRole : uint8_t {
  RoleNone = 0,
  RoleWall = 1,
  RoleSafeZone = 2,
  RoleAsteroid = 3,
  RoleStation = 4,
  RoleWormhole = 5,
  RoleSpawn = 6,
  RoleHill = 7,
};

struct TileDef {
  TileType Code = 0;
  std::string_view Name;
  char32_t Glyph = 0;  // 0: no glyph
  TileRole Role = RoleNone;
  int Size = 1;  // the object covers Size x Size tiles from its anchor
  bool Solid = false;
  bool Safe = false;
  bool Asteroid = false;
  bool MultiTile = false;
};

// The character's upper-case form is compared with each glyph in table order.
std::optional<TileDef> DefByGlyph(char32_t r);
std::optional<TileDef> DefByCode(TileType c);
// Tiles covered each way from the anchor: the registry size when above 1, else 1.
int multiTileSpan(TileType c);

}  // namespace maps
