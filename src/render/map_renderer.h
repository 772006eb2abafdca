// The static layers of the arena drawn under everything else: parallax stars, the border wall,
// walls and asteroids, the tile atlas, safe zones and wormholes. Works only from the map
// information the client received, which is outside input: every size, count and index in it
// is bounded here before it drives a loop, an allocation or a lookup.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "base/rng.h"
#include "maps/compile.h"
#include "platform/image.h"
#include "platform/vector.h"
#include "render/effects.h"
#include "snapshot/mapinfo.h"

namespace render {

struct Camera {
  double X = 0, Y = 0;  // world position of the view's top-left corner
  double W = 0, H = 0;  // view size in screen pixels
  double Scale = 0;     // screen pixels per world unit; 0 or less means 1
};

struct asteroidShape {
  std::vector<sim::Vec2> base;  // vertices around the centre
  double spin = 0;              // radians per frame
};

// Rectangles compared by exact value, for the asteroid set and the shape cache.
struct rectLess {
  bool operator()(const sim::Rect& a, const sim::Rect& b) const;
};

// Atlas cells are 16 x 16 pixels; cell i pictures tile code i + 1.
constexpr int kAtlasCell = 16;
// Vertices per triangle call, so 16-bit indices always reach.
constexpr size_t kMaxBatchVerts = 65532;
// Most stars a map gets.
constexpr int kMaxStars = 4000;

class MapRenderer {
 public:
  MapRenderer() = default;

  void SetMap(const snapshot::MapInfo& info, base::Rand* rng);
  void SetCamera(const Camera& c) { cam = c; }
  void Tick() { tick++; }
  void SetTick(int64_t t) { tick = t; }
  void HideStars(bool on) { hideStars = on; }
  void HideSafeZones(bool on) { hideSafeZones = on; }
  snapshot::MapInfo Map() const { return info; }

  // Every layer in order.
  void Draw(const platform::Image& dst);
  void drawStars(const platform::Image& dst);
  void drawWalls(const platform::Image& dst) const;
  void drawObstacles(const platform::Image& dst);
  void drawTiles(const platform::Image& dst);
  void drawSafeZone(const platform::Image& dst);
  void drawWormholes(const platform::Image& dst) const;

  // Read by tests and the hill.
  double scale() const { return cam.Scale > 0 ? cam.Scale : 1; }
  bool hasAtlas() const { return atlas.Valid(); }
  int atlasCols() const { return atlasCols_; }
  size_t cellCount() const { return cellOpaque.size(); }
  const std::vector<star>& Stars() const { return stars; }
  bool cellCovered(int64_t col, int64_t row) const;
  bool atlasCovers(double x, double y) const;
  bool spritesVisible() const { return scale() * info.GridTile >= 4; }
  // The render grid holds exactly one code for every cell of GridCols x GridRows; any other
  // length draws no tiles.
  bool gridComplete() const;

  snapshot::MapInfo info;
  Camera cam;
  int64_t tick = 0;
  base::Rand* rng = nullptr;
  std::vector<star> stars;
  bool starsReady = false;
  bool hideStars = false, hideSafeZones = false;
  std::map<sim::Rect, asteroidShape, rectLess> asteroidShapes;
  std::vector<platform::PathPoint> polyScratch;
  std::vector<sim::Rect> obstacleScratch, safeScratch;
  std::vector<maps::Segment> safeOutline;
  std::set<sim::Rect, rectLess> asteroidSet;
  platform::Image atlas;
  std::vector<bool> cellOpaque;
  std::vector<platform::Vertex> tileVerts;
  std::vector<uint16_t> tileIdx;
  std::vector<platform::Vertex> structVerts;
  std::vector<uint16_t> structIdx;

 private:
  void regenStars();
  void decodeAtlas();
  void addQuad(const platform::Image& dst, float x0, float y0, float x1, float y1, platform::Color c);
  void flushQuads(const platform::Image& dst);
  void flushTiles(const platform::Image& dst);
  void drawAsteroid(const platform::Image& dst, const sim::Rect& r);
  bool offView(double x, double y, double w, double h) const {
    return x > cam.W || y > cam.H || x + w < 0 || y + h < 0;
  }
  double sx(double x) const { return (x - cam.X) * scale(); }
  double sy(double y) const { return (y - cam.Y) * scale(); }
  int atlasCols_ = 0;
};

MapRenderer NewMapRenderer(const snapshot::MapInfo& info, base::Rand* rng);

// The vertices and spin of an asteroid's polygon; the same rectangle always gives the same shape.
asteroidShape makeAsteroidShape(const sim::Rect& r);

// Decodes a tileset: PNG when it starts like one, else BMP. Sizes are checked before decoding.
base::Result<platform::Raster> decodeAtlasImage(const std::vector<uint8_t>& bytes);

}  // namespace render
