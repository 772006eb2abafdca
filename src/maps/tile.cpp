/*
 * Tells what a tile code means, from two separate sources: range checks give its gameplay kind,
 * and a small registry gives the glyph, role and size of special objects. A map's own table, when
 * passed to kindOf, overrides the ranges but not the registry. Neither source is derived from the
 * other, so a change to a code may be needed in both.
 */
#include "maps/tile.h"

#include <array>

namespace maps {

namespace {

constexpr std::array<TileDef, 9> kRegistry = {{
    {1, "Wall", U'#', RoleWall, 1, true, false, false, false},
    {171, "Safe Zone", U'S', RoleSafeZone, 1, false, true, false, false},
    {216, "Asteroid", U'O', RoleAsteroid, 1, false, false, true, false},
    {218, "Asteroid (alt)", 0, RoleAsteroid, 1, false, false, true, false},
    {217, "Big Asteroid", 0, RoleAsteroid, 2, false, false, true, true},
    {219, "Station", 0, RoleStation, 6, true, false, false, true},
    {220, "Wormhole", U'W', RoleWormhole, 5, false, false, false, true},
    {250, "Spawn", U'P', RoleSpawn, 1, false, false, false, false},
    {221, "Hill", U'H', RoleHill, 1, false, false, false, false},
}};

// The simple upper-case mapping, as far as it can reach a glyph of the registry (all ASCII):
// ASCII letters, and the long s, whose upper case is "S".
char32_t upperForGlyph(char32_t r) {
  if (r >= U'a' && r <= U'z') return r - (U'a' - U'A');
  if (r == U'\u017F') return U'S';
  return r;
}

}  // namespace

std::string_view String(Kind k) {
  switch (k) {
    case KindSolid: return "solid";
    case KindSafe: return "safe";
    case KindDecor: return "decor";
    case KindAsteroid: return "asteroid";
    case KindHill: return "hill";
    default: return "empty";
  }
}

bool isGameplayKind(Kind k) {
  return k == KindSolid || k == KindSafe || k == KindAsteroid || k == KindHill;
}

bool IsSafe(TileType c) { return c == 171; }
bool IsHill(TileType c) { return c == 221; }
bool isAsteroid(TileType c) { return c >= 216 && c <= 218; }
bool IsSolid(TileType c) { return (c >= 1 && c <= 160) || (c >= 162 && c <= 169) || c == 219; }

Kind classicKind(TileType c) {
  // Decor comes last because its range spans the solid and safe codes: 171 would otherwise be
  // decor. What remains there is 161, 170 and 172 to 190. Codes 220 and 250 are in the registry
  // yet come out empty.
  if (IsSafe(c)) return KindSafe;
  if (IsHill(c)) return KindHill;
  if (isAsteroid(c)) return KindAsteroid;
  if (IsSolid(c)) return KindSolid;
  if (c >= 1 && c <= 190) return KindDecor;
  return KindEmpty;
}

Kind kindOf(TileType c, const ExtTable* ext) {
  if (ext != nullptr) {
    auto it = ext->find(c);
    // An entry wins even when it says empty, so a listed code 1 can stop being solid.
    if (it != ext->end()) return static_cast<Kind>(it->second.Kind);
  }
  return classicKind(c);
}

std::optional<TileDef> DefByGlyph(char32_t r) {
  const char32_t up = upperForGlyph(r);
  for (const TileDef& d : kRegistry) {
    // Without the zero test, character 0 would match the first entry that has no glyph, 218.
    if (d.Glyph != 0 && d.Glyph == up) return d;
  }
  return std::nullopt;
}

std::optional<TileDef> DefByCode(TileType c) {
  for (const TileDef& d : kRegistry) {
    if (d.Code == c) return d;
  }
  return std::nullopt;
}

int multiTileSpan(TileType c) {
  auto d = DefByCode(c);
  return d && d->Size > 1 ? d->Size : 1;
}

}  // namespace maps
