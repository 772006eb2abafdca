/*
 * Turns the map information a client received into draw calls for the current camera. SetMap has
 * to run first: it copies the map and derives what the layers reuse each frame, namely the
 * asteroid lookup, the safe zone outline, the atlas image and a flag per atlas cell saying whether
 * it shows anything. Draw then paints the layers back to front, each one turning world units into
 * pixels with the camera's position and scale and skipping what lies off the view. Walls and tiles
 * share one rule for which grid cells have a picture, so a wall is filled in only where no tile
 * will be painted. Plain quads and tiles are gathered into vertex batches that are flushed when
 * full and at the end of their layer, while stars and asteroid shapes are made on first use and
 * kept until the next SetMap.
 */
#include "render/map_renderer.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <tuple>

#include "base/numconv.h"
#include "platform/glow.h"
#include "platform/polygon.h"

namespace render {

using platform::Color;
using platform::Image;

namespace {

constexpr Color kWallBand{84, 84, 116, 255};
constexpr Color kEdge{60, 60, 90, 255};
constexpr Color kTickMark{118, 122, 158, 70};
constexpr Color kWallFill{96, 100, 134, 255};
constexpr Color kWallOutline{140, 146, 184, 255};
constexpr Color kAsteroid{86, 80, 74, 255};
constexpr Color kAsteroidEdge{52, 48, 44, 255};
constexpr Color kSafeFill{18, 56, 31, 90};
constexpr Color kSafeEdge{70, 200, 110, 110};

// Whole tiles of a world length, for ranges that come from the network: NaN and huge values
// saturate instead of overflowing the conversion.
// Limited to +-2^53 so that the +-1 of range ends cannot overflow either.
int64_t toInt(double v) {
  // Saturating comes first because the clamp works on integers; 1e300 ends as 2^53 and can still
  // be added to a tile count.
  constexpr int64_t kLim = int64_t{1} << 53;
  return std::clamp<int64_t>(base::SaturateCast<int64_t>(v), -kLim, kLim);
}

platform::Vertex quadVertex(float x, float y, float sxp, float syp, float r, float g, float b) {
  platform::Vertex v;
  v.DstX = x;
  v.DstY = y;
  v.SrcX = sxp;
  v.SrcY = syp;
  v.R = r;
  v.G = g;
  v.B = b;
  v.A = 1;
  return v;
}

// Corners run top left, top right, bottom right, bottom left, and the triangles 0-1-2 and 0-2-3
// share the diagonal. The caller must flush before a batch passes kMaxBatchVerts, or the 16-bit
// base would wrap and point at earlier quads. The last quad that fits starts at 65528 and ends
// with index 65531.
void appendQuad(std::vector<platform::Vertex>& verts, std::vector<uint16_t>& idx, float x0, float y0, float x1,
                float y1, float u0, float v0, float u1, float v1, float r, float g, float b) {
  const auto base = static_cast<uint16_t>(verts.size());
  verts.push_back(quadVertex(x0, y0, u0, v0, r, g, b));
  verts.push_back(quadVertex(x1, y0, u1, v0, r, g, b));
  verts.push_back(quadVertex(x1, y1, u1, v1, r, g, b));
  verts.push_back(quadVertex(x0, y1, u0, v1, r, g, b));
  for (uint16_t k : {0, 1, 2, 0, 2, 3}) idx.push_back(static_cast<uint16_t>(base + k));
}

}  // namespace

// Compares X first, then Y, W and H, with no tolerance for rounding: an obstacle is treated as an
// asteroid only when its numbers equal those of an entry in the asteroid list.
bool rectLess::operator()(const sim::Rect& a, const sim::Rect& b) const {
  return std::tie(a.X, a.Y, a.W, a.H) < std::tie(b.X, b.Y, b.W, b.H);
}

MapRenderer NewMapRenderer(const snapshot::MapInfo& info, base::Rand* rng) {
  MapRenderer m;
  m.SetMap(info, rng);
  return m;
}

// Everything derived is rebuilt from the stored copy, so info must be assigned first. Camera, tick
// and the hide flags carry over from the old map. The generator is kept as a bare pointer and read
// later, when the stars are first drawn, so it has to live until then; null is allowed.
void MapRenderer::SetMap(const snapshot::MapInfo& in, base::Rand* r) {
  info = in;
  rng = r;
  asteroidShapes.clear();
  stars.clear();
  starsReady = false;
  safeOutline = maps::OutlineSegments(info.SafeZones, info.GridTile);
  asteroidSet.clear();
  for (const sim::Rect& a : info.Asteroids) asteroidSet.insert(a);
  decodeAtlas();
}

bool MapRenderer::gridComplete() const {
  // Rules out a division by zero below as well as negative sizes.
  if (info.GridCols <= 0 || info.GridRows <= 0) return false;
  // Division instead of the product, which could overflow for absurd sizes.
  const auto n = static_cast<int64_t>(info.TileGrid.size());
  // With 4 columns and 2 rows, 8 codes pass (8 % 4 is 0 and 8 / 4 is 2), while 7 or 9 codes leave
  // a remainder. Once this holds, row * GridCols + col cannot overflow for a cell inside the grid.
  return n % info.GridCols == 0 && n / info.GridCols == info.GridRows;
}

base::Result<platform::Raster> decodeAtlasImage(const std::vector<uint8_t>& bytes);

// The old atlas is dropped before anything can fail, so each early return leaves a map without
// tiles, whose walls are then drawn as plain rectangles.
void MapRenderer::decodeAtlas() {
  atlas = Image();
  cellOpaque.clear();
  atlasCols_ = 0;
  if (info.Tileset.empty()) return;
  auto pic = decodeAtlasImage(info.Tileset);
  if (!pic.ok() || !pic->Valid()) return;
  auto img = platform::NewImageFromRaster(*pic);
  if (!img.ok()) return;
  atlas = *img;
  // Only whole cells count: an atlas narrower (or lower) than one cell has none, so no code
  // can name a cell that would be sampled past the picture's edge.
  atlasCols_ = pic->W / kAtlasCell;
  // A 48 x 16 picture gives 3 columns and 1 row, hence 3 flags. One 15 pixels wide gives no
  // columns and an empty list, which makes the size check on tile codes reject every code.
  const int rows = pic->H / kAtlasCell;
  cellOpaque.assign(static_cast<size_t>(atlasCols_) * static_cast<size_t>(rows), false);
  for (int cr = 0; cr < rows; cr++) {
    for (int cc = 0; cc < atlasCols_; cc++) {
      bool any = false;
      for (int y = 0; y < kAtlasCell && !any; y++) {
        // Points at the cell's first pixel on line y. The stride is the full picture width,
        // including leftover pixels right of the last whole cell, at 4 bytes a pixel with alpha
        // last.
        const uint8_t* row = &pic->Pix[((static_cast<size_t>(cr) * kAtlasCell + y) * pic->W + cc * kAtlasCell) * 4];
        for (int x = 0; x < kAtlasCell; x++) {
          // One pixel with alpha above 8 is enough to mark the cell, so "opaque" here means that
          // it shows something, not that it hides what is below it.
          if (row[x * 4 + 3] > 8) {
            any = true;
            break;
          }
        }
      }
      cellOpaque[static_cast<size_t>(cr) * atlasCols_ + cc] = any;
    }
  }
}

// Must accept exactly the cells that drawTiles paints. If the two disagreed, a wall tile would be
// left as a hole or filled under a picture.
bool MapRenderer::cellCovered(int64_t col, int64_t row) const {
  if (!atlas.Valid() || !spritesVisible() || !gridComplete()) return false;
  if (col < 0 || row < 0 || col >= info.GridCols || row >= info.GridRows) return false;
  const uint16_t c = info.TileGrid[static_cast<size_t>(row * info.GridCols + col)];
  // Code 0 means no tile and is tested first, since c - 1 would be negative and turn into a huge
  // index.
  if (c == 0 || static_cast<size_t>(c - 1) >= cellOpaque.size()) return false;
  return cellOpaque[c - 1];
}

bool MapRenderer::atlasCovers(double x, double y) const {
  // Written as a negated comparison so that a NaN tile size is refused along with zero and
  // negative ones.
  if (!(info.GridTile > 0)) return false;
  // Adding a half picks the nearest tile: with 16-unit tiles, x = 16 gives 1.5 and column 1, and x
  // = 100 gives 6.75 and column 6.
  return cellCovered(toInt(x / info.GridTile + 0.5), toInt(y / info.GridTile + 0.5));
}

// The order matters: drawObstacles leaves out what the atlas pictures and drawTiles then paints
// it, and the translucent safe zones have to come after both to tint them.
void MapRenderer::Draw(const Image& dst) {
  drawStars(dst);
  drawWalls(dst);
  drawObstacles(dst);
  drawTiles(dst);
  drawSafeZone(dst);
  drawWormholes(dst);
}

void MapRenderer::regenStars() {
  starsReady = true;
  stars.clear();
  base::Rand fallback(1);
  // Without a generator the fixed seed gives the same sky for the same map size each time.
  base::Rand& r = rng ? *rng : fallback;
  const double area = info.Width * info.Height / 7000;
  // One star per 7000 square units, so 1600 x 1200 gives 274. A NaN or negative area fails the
  // comparison and gives none, and the cap applies before reserve, so a huge map cannot ask for a
  // huge allocation.
  const int64_t n = area > 0 ? std::min<int64_t>(toInt(area), kMaxStars) : 0;
  stars.reserve(static_cast<size_t>(n));
  for (int64_t i = 0; i < n; i++) {
    // The draws are taken in the order x, y, depth; changing it changes the sky a given seed
    // produces. Depth runs from 0.3 up to 0.85.
    const double u1 = r.Float64();
    const double u2 = r.Float64();
    const double u3 = r.Float64();
    stars.push_back({{u1 * info.Width, u2 * info.Height}, 0.3 + 0.55 * u3});
  }
}

void MapRenderer::drawStars(const Image& dst) {
  if (hideStars) return;
  if (!starsReady) regenStars();
  const double s = scale();
  for (const star& st : stars) {
    // The camera is scaled by depth, which makes the parallax: when it moves 100 units at scale 1,
    // a star of depth 0.3 shifts 30 pixels and one of depth 0.85 shifts 85.
    const double x = (st.pos.X - cam.X * st.depth) * s;
    const double y = (st.pos.Y - cam.Y * st.depth) * s;
    if (x < -2 || y < -2 || x > cam.W + 2 || y > cam.H + 2) continue;
    // Nearer stars are brighter: depth 0.3 gives 85 and 0.85 gives 167, so adding 20 to the blue
    // still fits in a byte.
    const auto v = static_cast<uint8_t>(static_cast<int>(150 * st.depth + 40));
    const float side = static_cast<float>(st.depth + 1);
    platform::FillRect(dst, static_cast<float>(x), static_cast<float>(y), side, side,
                       Color{v, v, static_cast<uint8_t>(v + 20), 255}, false);
  }
}

void MapRenderer::drawWalls(const Image& dst) const {
  const double s = scale();
  const double W = info.Width, H = info.Height, wall = info.Wall;
  auto f = [](double v) { return static_cast<float>(v); };
  // Also catches a NaN thickness, which would otherwise reach the band coordinates.
  if (!(wall > 0)) {
    platform::StrokeRect(dst, f(sx(0)), f(sy(0)), f(s * W), f(s * H), 2, kEdge, false);
    return;
  }
  platform::FillRect(dst, f(sx(0)), f(sy(0)), f(s * W), f(s * wall), kWallBand, false);
  platform::FillRect(dst, f(sx(0)), f(sy(H - wall)), f(s * W), f(s * wall), kWallBand, false);
  platform::FillRect(dst, f(sx(0)), f(sy(0)), f(s * wall), f(s * H), kWallBand, false);
  platform::FillRect(dst, f(sx(W - wall)), f(sy(0)), f(s * wall), f(s * H), kWallBand, false);
  // Marks stand 40 world units apart and are dropped once they would be closer than 3 pixels,
  // which is below a scale of 0.075.
  if (s * 40 >= 3) {
    // Only the marks that can land on the view are walked, so a huge map costs no more than a
    // small one; the ones skipped would fail the view test anyway.
    auto firstMark = [&](double camPos) {
      // Rounds down to a multiple of 40 so the marks stay fixed to the world as the camera moves:
      // camera 100 at scale 1 gives floor(98 / 40) = 2, so the walk starts at 80.
      const double k = std::floor((camPos - 2 / s) / 40);
      return k > 0 ? k * 40 : 0.0;
    };
    const double xEnd = std::min(W, cam.X + (cam.W + 2) / s + 40);
    for (double x = firstMark(cam.X); x < xEnd; x += 40) {
      const double X = sx(x);
      if (X < -1 || X > cam.W + 1) continue;
      platform::StrokeLine(dst, f(X), f(sy(0)), f(X), f(sy(wall)), 0.5f, kTickMark, false);
      platform::StrokeLine(dst, f(X), f(sy(H - wall)), f(X), f(sy(H)), 0.5f, kTickMark, false);
    }
    const double yEnd = std::min(H, cam.Y + (cam.H + 2) / s + 40);
    for (double y = firstMark(cam.Y); y < yEnd; y += 40) {
      const double Y = sy(y);
      if (Y < -1 || Y > cam.H + 1) continue;
      platform::StrokeLine(dst, f(sx(0)), f(Y), f(sx(wall)), f(Y), 0.5f, kTickMark, false);
      platform::StrokeLine(dst, f(sx(W - wall)), f(Y), f(sx(W)), f(Y), 0.5f, kTickMark, false);
    }
  }
  platform::StrokeLine(dst, f(sx(wall)), f(sy(0)), f(sx(wall)), f(sy(H)), 1, kEdge, false);
  platform::StrokeLine(dst, f(sx(W - wall)), f(sy(0)), f(sx(W - wall)), f(sy(H)), 1, kEdge, false);
  platform::StrokeLine(dst, f(sx(0)), f(sy(wall)), f(sx(W)), f(sy(wall)), 1, kEdge, false);
  platform::StrokeLine(dst, f(sx(0)), f(sy(H - wall)), f(sx(W)), f(sy(H - wall)), 1, kEdge, false);
}

void MapRenderer::addQuad(const Image& dst, float x0, float y0, float x1, float y1, Color c) {
  // Flushing before the quad is added keeps its four corners in one batch.
  if (structVerts.size() + 4 > kMaxBatchVerts) flushQuads(dst);
  // All four corners sample the same point of the white image, so the vertex colour alone decides
  // the result. The alpha of c is not passed on; quads come out with alpha 1.
  appendQuad(structVerts, structIdx, x0, y0, x1, y1, 1.5f, 1.5f, 1.5f, 1.5f, c.R / 255.0f, c.G / 255.0f,
             c.B / 255.0f);
}

void MapRenderer::flushQuads(const Image& dst) {
  if (!structIdx.empty()) {
    dst.DrawTriangles(structVerts, structIdx, platform::WhiteImage(), platform::DrawTrianglesOptions{});
  }
  structVerts.clear();
  structIdx.clear();
}

// Sends each visible obstacle down one of three routes: an asteroid, a wall split into tiles, or a
// wall as one rectangle. Quads are queued until a flush while asteroid polygons are drawn at once,
// so the drawing order is not the list order.
void MapRenderer::drawObstacles(const Image& dst) {
  const double s = scale();
  obstacleScratch.clear();
  const sim::Rect view{cam.X, cam.Y, cam.W / s, cam.H / s};
  if (info.Indexed()) {
    info.ObstaclesInRect(obstacleScratch, view);
  } else {
    obstacleScratch = info.Obstacles;
  }
  structVerts.clear();
  structIdx.clear();
  const bool perTile = atlas.Valid() && spritesVisible();
  const double ts = info.GridTile;
  for (const sim::Rect& R : obstacleScratch) {
    const double x = sx(R.X), y = sy(R.Y), w = s * R.W, h = s * R.H;
    // NaN slips through offView because its comparisons are all false. The sum is not finite as
    // soon as one term is NaN or infinite, so one test covers all four.
    if (offView(x, y, w, h) || !std::isfinite(x + y + w + h)) continue;
    if (asteroidSet.count(R)) {
      // Only the tile at the rectangle's top-left corner is asked; if it has a picture, that
      // stands for the whole asteroid.
      if (atlasCovers(R.X, R.Y)) continue;
      // An asteroid under 8 pixels both ways is too small for its outline to show, so it joins the
      // quad batch instead of costing a polygon and its edge lines.
      if (w < 8 && h < 8) {
        addQuad(dst, static_cast<float>(x), static_cast<float>(y), static_cast<float>(x + w),
                static_cast<float>(y + h), kAsteroid);
      } else {
        drawAsteroid(dst, R);
      }
      continue;
    }
    // perTile implies a tile size above zero, which makes the divisions by ts valid.
    if (perTile) {
      int64_t c0 = toInt(R.X / ts + 0.5), nc = toInt(R.W / ts + 0.5);
      int64_t r0 = toInt(R.Y / ts + 0.5), nr = toInt(R.H / ts + 0.5);
      // Clip the tile range to the tiles the view can show: a wall of absurd size costs no
      // more than one that fills the screen, and every tile skipped would be off the view.
      const int64_t vc0 = toInt(std::floor(cam.X / ts)) - 1, vc1 = toInt(std::floor((cam.X + cam.W / s) / ts)) + 1;
      const int64_t vr0 = toInt(std::floor(cam.Y / ts)) - 1, vr1 = toInt(std::floor((cam.Y + cam.H / s) / ts)) + 1;
      // A negative width or height counts as no tiles, leaving the loop empty.
      const int64_t cEnd = std::min(c0 + std::max<int64_t>(nc, 0), vc1 + 1);
      const int64_t rEnd = std::min(r0 + std::max<int64_t>(nr, 0), vr1 + 1);
      for (int64_t r = std::max(r0, vr0); r < rEnd; r++) {
        for (int64_t c = std::max(c0, vc0); c < cEnd; c++) {
          if (cellCovered(c, r)) continue;
          const double tx = sx(static_cast<double>(c) * ts), ty = sy(static_cast<double>(r) * ts), side = s * ts;
          if (offView(tx, ty, side, side)) continue;
          addQuad(dst, static_cast<float>(tx), static_cast<float>(ty), static_cast<float>(tx + side),
                  static_cast<float>(ty + side), kWallFill);
        }
      }
      continue;
    }
    addQuad(dst, static_cast<float>(x), static_cast<float>(y), static_cast<float>(x + w), static_cast<float>(y + h),
            kWallFill);
    if (s >= 0.25) {
      platform::StrokeRect(dst, static_cast<float>(x), static_cast<float>(y), static_cast<float>(w),
                           static_cast<float>(h), 2, kWallOutline, false);
    }
  }
  flushQuads(dst);
}

asteroidShape makeAsteroidShape(const sim::Rect& r) {
  // The seed comes from the position alone: a rectangle at (100, 100) gives 1300 ^ 700 = 1960.
  // With a generator of its own, the shape does not depend on the stars or on which asteroid is
  // seen first.
  const int64_t seed = toInt(13 * r.X) ^ toInt(7 * r.Y);
  base::Rand g(seed);
  const double u0 = g.Float64();
  const int64_t n = 7 + g.Intn(3);
  asteroidShape sh;
  sh.base.reserve(static_cast<size_t>(n));
  for (int64_t i = 0; i < n; i++) {
    const double u = g.Float64();
    // Each vertex strays at most 0.15 radians from its even place. Even with 9 vertices the places
    // are about 0.70 apart, so the angles keep rising and the outline does not cross itself.
    const double angle = (u - 0.5) * 0.3 + 2 * std::numbers::pi * static_cast<double>(i) / static_cast<double>(n);
    const double u2 = g.Float64();
    // Between 0.72 and 1.14 of half the width, so 14.4 to 22.8 for a width of 40. The height is
    // not used.
    const double radius = 0.5 * r.W * (0.72 + 0.42 * u2);
    sh.base.push_back({radius * std::cos(angle), radius * std::sin(angle)});
  }
  sh.spin = 0.0045 * (2 * u0 - 1);
  return sh;
}

void MapRenderer::drawAsteroid(const Image& dst, const sim::Rect& R) {
  auto it = asteroidShapes.find(R);
  if (it == asteroidShapes.end()) it = asteroidShapes.emplace(R, makeAsteroidShape(R)).first;
  const asteroidShape& sh = it->second;
  const double s = scale();
  // The angle follows from the tick alone rather than being added up per frame, so SetTick gives
  // the same pose however many frames were drawn.
  const double th = sh.spin * static_cast<double>(tick);
  const double c = std::cos(th), sn = std::sin(th);
  const double cx = R.X + R.W / 2, cy = R.Y + R.H / 2;
  polyScratch.clear();
  for (const sim::Vec2& b : sh.base) {
    polyScratch.push_back({static_cast<float>((b.X * c - b.Y * sn + cx - cam.X) * s),
                           static_cast<float>((b.Y * c + b.X * sn + cy - cam.Y) * s)});
  }
  platform::FillPoly(dst, polyScratch, kAsteroid);
  const size_t n = polyScratch.size();
  for (size_t j = 0; j < n; j++) {
    const auto& a = polyScratch[j];
    // The modulo joins the last vertex back to the first.
    const auto& b = polyScratch[(j + 1) % n];
    platform::StrokeLine(dst, a.X, a.Y, b.X, b.Y, 1.5f, kAsteroidEdge, true);
  }
}

void MapRenderer::flushTiles(const Image& dst) {
  if (!tileIdx.empty()) dst.DrawTriangles(tileVerts, tileIdx, atlas, platform::DrawTrianglesOptions{});
  tileVerts.clear();
  tileIdx.clear();
}

void MapRenderer::drawTiles(const Image& dst) {
  // The column check guards the remainder and division by atlasCols_ further down.
  if (!atlas.Valid() || !spritesVisible() || !gridComplete() || atlasCols_ <= 0) return;
  const double s = scale(), ts = info.GridTile;
  const int64_t c0 = std::max<int64_t>(0, toInt(cam.X / ts));
  // The range is cut to the grid, so the index below needs no further check. At scale 1 with
  // 16-unit tiles, a 1280-pixel view at x = 0 ends at column 81 or at GridCols, whichever is less.
  const int64_t c1 = std::min<int64_t>(info.GridCols, toInt((cam.W / s + cam.X) / ts) + 1);
  const int64_t r0 = std::max<int64_t>(0, toInt(cam.Y / ts));
  const int64_t r1 = std::min<int64_t>(info.GridRows, toInt((cam.H / s + cam.Y) / ts) + 1);
  tileVerts.clear();
  tileIdx.clear();
  for (int64_t row = r0; row < r1; row++) {
    for (int64_t col = c0; col < c1; col++) {
      const uint16_t c = info.TileGrid[static_cast<size_t>(row * info.GridCols + col)];
      if (c == 0 || static_cast<size_t>(c - 1) >= cellOpaque.size() || !cellOpaque[c - 1]) continue;
      if (tileVerts.size() + 4 > kMaxBatchVerts) flushTiles(dst);
      // Code 3 in a 3-column atlas is cell 2, at u = 32 and v = 0; code 4 would start the next row
      // at u = 0 and v = 16.
      const float u = static_cast<float>(kAtlasCell * ((c - 1) % atlasCols_));
      const float v = static_cast<float>(kAtlasCell * ((c - 1) / atlasCols_));
      const auto x0 = static_cast<float>(s * (static_cast<double>(col) * ts - cam.X));
      const auto y0 = static_cast<float>(s * (static_cast<double>(row) * ts - cam.Y));
      // The right edge uses the same formula as the left edge of the next column, so neighbours
      // get identical floats and no seam opens at fractional scales.
      const auto x1 = static_cast<float>(s * (static_cast<double>(col + 1) * ts - cam.X));
      const auto y1 = static_cast<float>(s * (static_cast<double>(row + 1) * ts - cam.Y));
      appendQuad(tileVerts, tileIdx, x0, y0, x1, y1, u, v, u + kAtlasCell, v + kAtlasCell, 1, 1, 1);
    }
  }
  flushTiles(dst);
}

void MapRenderer::drawSafeZone(const Image& dst) {
  if (hideSafeZones) return;
  const double s = scale();
  safeScratch.clear();
  const sim::Rect view{cam.X, cam.Y, cam.W / s, cam.H / s};
  info.SafeZonesInRect(safeScratch, view);
  for (const sim::Rect& z : safeScratch) {
    const double x = sx(z.X), y = sy(z.Y), w = s * z.W, h = s * z.H;
    if (offView(x, y, w, h) || !std::isfinite(x + y + w + h)) continue;
    platform::FillRect(dst, static_cast<float>(x), static_cast<float>(y), static_cast<float>(w),
                       static_cast<float>(h), kSafeFill, false);
  }
  const double right = cam.X + cam.W / s, bottom = cam.Y + cam.H / s;
  for (const maps::Segment& g : safeOutline) {
    // A segment is skipped only when both ends lie beyond the same side, so one that crosses the
    // view with both ends outside it is still drawn.
    if ((g.X1 < cam.X && g.X2 < cam.X) || (g.X1 > right && g.X2 > right)) continue;
    if ((g.Y1 < cam.Y && g.Y2 < cam.Y) || (g.Y1 > bottom && g.Y2 > bottom)) continue;
    platform::StrokeLine(dst, static_cast<float>(sx(g.X1)), static_cast<float>(sy(g.Y1)),
                         static_cast<float>(sx(g.X2)), static_cast<float>(sy(g.Y2)), 1, kSafeEdge, false);
  }
}

void MapRenderer::drawWormholes(const Image& dst) const {
  const double s = scale();
  for (const sim::Wormhole& w : info.Wormholes) {
    // The margin of 120 world units keeps a wormhole whose centre is off the view but whose glow
    // reaches into it.
    const double x = sx(w.Pos.X), y = sy(w.Pos.Y), m = 120 * s, R = w.Radius;
    if (!std::isfinite(x + y + R)) continue;
    if (x < -m || y < -m || x > cam.W + m || y > cam.H + m) continue;
    // Swings between 0 and 1, once in about 105 ticks.
    const double p = 0.5 * std::sin(0.06 * static_cast<double>(tick)) + 0.5;
    const auto fx = static_cast<float>(x), fy = static_cast<float>(y);
    platform::DrawGlow(dst, Color{120, 90, 255, 255}, fx, fy, 2.4 * R * s, 0.2 * p + 0.3);
    platform::DrawGlow(dst, Color{120, 220, 255, 255}, fx, fy, 1.1 * R * s, 0.5);
    platform::StrokeCircle(dst, fx, fy, static_cast<float>((0.8 + 0.22 * p) * R * s), 2, Color{150, 235, 255, 235},
                           true);
    // Uses 1 - p, so this ring shrinks while the inner one grows. For radius 30 at scale 1 the
    // inner goes from 24 to 30.6 as this one goes from 46.5 to 37.5.
    platform::StrokeCircle(dst, fx, fy, static_cast<float>((1.25 + 0.3 * (1 - p)) * R * s), 1.5f,
                           Color{160, 120, 255, 180}, true);
    platform::FillCircle(dst, fx, fy, static_cast<float>(0.26 * R * s), Color{240, 248, 255, 255}, true);
  }
}

}  // namespace render
