// Hull art: every hull as a few polygons and discs in ship radii (+X to the ship's right, +Y to
// its tail, so the nose points to -Y), painted once per (team colour, hull, size) into a cached
// sprite, plus the engine nozzles the flames and exhaust start from.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/color.h"
#include "platform/image.h"
#include "sim/geom.h"
#include "snapshot/world.h"

namespace render {

using platform::Color;

struct dpt {
  double X = 0, Y = 0;
};
using partColor = int;

struct sPoly {
  std::vector<dpt> pts;
  partColor col = 0;
  bool mirror = false;  // drawn again with every X negated
};

struct sDisc {
  double x = 0, y = 0, r = 0;
  partColor col = 0;
  bool mirror = false;
};

struct shipDesign {
  std::vector<sPoly> polys;  // in drawing order
  std::vector<sDisc> discs;  // after all polygons
};

// The eight built-in hulls and their nozzles.
const std::map<std::string, shipDesign>& hullDesigns();
const std::map<std::string, std::vector<dpt>>& hullEngines();

// Seven colours; 3 and 4 follow the team colour.
std::array<Color, 7> hullPalette(Color team);

// A new px x px image with the design painted on transparent.
platform::Image buildHullSprite(Color team, int px, const shipDesign& d);

struct spriteKey {
  Color col;
  std::string hull;
  int px = 0;
  bool operator<(const spriteKey& o) const;
};

// The sprite cache. Hull names and radii arrive from the server, so neither the number of
// entries nor their size may grow without bound: edges are kept to 16..kMaxSpritePx and the
// cache starts afresh once its pixels pass kMaxSpriteCachePixels.
constexpr int kMinSpritePx = 16;
constexpr int kMaxSpritePx = 512;
constexpr int64_t kMaxSpriteCachePixels = int64_t{16} << 20;
struct spriteCache {
  std::map<spriteKey, platform::Image> entries;
  int64_t pixels = 0;
};
spriteCache& sprites();

// The cached sprite; an unknown hull is painted as the warbird but kept under the key asked for.
platform::Image spriteFor(Color team, const std::string& hull, int px);

struct designBounds {
  double minX = -1, minY = -1, maxX = 1, maxY = 1;
  bool operator==(const designBounds&) const = default;
};
// Over every polygon point, mirror copies included, discs excluded.
designBounds hullDesignBounds(const std::string& hull);

// The hull's outline fitted into box less 14 px on every side; the integer rectangle drawn.
platform::Rect strokeHullWireframe(const platform::Image& dst, const std::string& hull, platform::Rect box,
                                   float width, Color c);

// The hull's nozzles, or one at (0, 0.85) for an unknown hull.
const std::vector<dpt>& enginesFor(const std::string& hull);
// A design point of the ship in world pixels.
sim::Vec2 shipLocalToWorld(const snapshot::Ship& s, double x, double y);
// The point d along a heading.
sim::Vec2 offset(double x, double y, double angle, double d);
// The sprite edge that gives one sprite pixel per world unit.
int hullSpritePx(double radius);

}  // namespace render
