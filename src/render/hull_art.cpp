/*
 * Draws ship hulls from a table of polygons and discs, either as filled sprites in a team's colour
 * or as a wireframe fitted into a box. spriteFor answers from a program-wide cache and on a miss
 * hands the hull's design to buildHullSprite, which takes its colours from hullPalette. Designs
 * and engine points share one coordinate system: the origin is the ship's centre, x runs right, y
 * runs towards the tail, and the sprite spans four units. shipLocalToWorld carries such points
 * into the world with the ship's radius as the unit, the scale at which hullSpritePx sizes
 * sprites.
 */
#include "render/hull_art.h"

#include <algorithm>
#include <cmath>
#include <tuple>

#include "base/numconv.h"
#include "platform/polygon.h"
#include "platform/vector.h"
#include "render/colors.h"

namespace render {

namespace {

// The colour is an index into hullPalette, and mirror asks for a second copy with x negated.
sPoly poly(partColor col, bool mirror, std::vector<dpt> pts) { return sPoly{std::move(pts), col, mirror}; }

// List order is paint order, so later polygons cover earlier ones. Mirrored shapes list one side
// only; the others are written out whole, across the centre line. A disc is x, y, radius, colour
// index and mirror. Coordinates must stay within -2 to 2, or the sprite's edge cuts them off.
std::map<std::string, shipDesign> makeDesigns() {
  std::map<std::string, shipDesign> d;
  d["warbird"] = {{poly(0, true, {{-0.3, -0.3}, {-1.35, 0.55}, {-0.95, 0.7}, {-0.3, 0.3}}),
                   poly(3, true, {{-0.95, 0.7}, {-1.35, 0.55}, {-1.12, 0.66}}),
                   poly(1, false,
                        {{0, -1.6}, {0.55, -0.1}, {0.5, 0.55}, {0.36, 0.92}, {-0.36, 0.92}, {-0.5, 0.55}, {-0.55, -0.1}}),
                   poly(2, false, {{0, -1.1}, {0.28, 0}, {0.24, 0.55}, {0, 0.74}, {-0.24, 0.55}, {-0.28, 0}})},
                  {{0, -0.45, 0.2, 4, false}, {0.2, 0.88, 0.12, 3, true}}};
  d["javelin"] = {{poly(1, false, {{0, -1.7}, {0.95, 0.5}, {0.5, 0.55}, {0, 0.2}, {-0.5, 0.55}, {-0.95, 0.5}}),
                   poly(2, false, {{0, -1.25}, {0.5, 0.42}, {0, 0.05}, {-0.5, 0.42}}),
                   poly(3, true, {{-0.95, 0.5}, {-0.62, 0.52}, {-0.8, 0.62}})},
                  {{0, -0.7, 0.13, 4, false}}};
  d["spider"] = {{poly(0, true, {{-0.2, -0.15}, {-1.15, -0.85}, {-0.9, -0.95}, {-0.2, -0.4}}),
                  poly(0, true, {{-0.2, 0.15}, {-1.15, 0.85}, {-0.9, 0.95}, {-0.2, 0.4}}),
                  poly(1, false, {{0, -0.8}, {0.36, 0}, {0.3, 0.6}, {0, 0.85}, {-0.3, 0.6}, {-0.36, 0}}),
                  poly(3, true, {{-1.15, -0.85}, {-0.9, -0.95}, {-1, -0.78}})},
                 {{0, -0.15, 0.16, 4, false}}};
  d["leviathan"] = {{poly(0, true, {{-0.6, -0.5}, {-1.05, -0.2}, {-1.05, 0.5}, {-0.6, 0.65}}),
                     poly(1, false,
                          {{0, -1.1}, {0.78, -0.6}, {0.9, 0.3}, {0.55, 0.85}, {0, 1}, {-0.55, 0.85}, {-0.9, 0.3},
                           {-0.78, -0.6}}),
                     poly(2, false, {{0, -0.7}, {0.5, -0.35}, {0.56, 0.25}, {0, 0.7}, {-0.56, 0.25}, {-0.5, -0.35}})},
                    {{0, -0.2, 0.18, 4, false}, {0.45, 0.8, 0.1, 3, true}}};
  d["terrier"] = {{poly(5, true, {{-0.5, -0.3}, {-0.8, -0.15}, {-0.8, 0.45}, {-0.5, 0.55}}),
                   poly(1, false, {{0, -1.15}, {0.5, -0.4}, {0.5, 0.5}, {0, 0.85}, {-0.5, 0.5}, {-0.5, -0.4}}),
                   poly(2, false, {{0, -0.7}, {0.28, -0.1}, {0.26, 0.4}, {0, 0.6}, {-0.26, 0.4}, {-0.28, -0.1}})},
                  {{0, -0.2, 0.18, 4, false}, {0.65, 0.4, 0.09, 3, true}}};
  d["weasel"] = {{poly(0, true, {{-0.2, -0.15}, {-1, 0.55}, {-0.55, 0.7}, {-0.2, 0.45}}),
                  poly(1, false, {{0, -1.55}, {0.42, -0.35}, {0.3, 0.55}, {0, 0.85}, {-0.3, 0.55}, {-0.42, -0.35}}),
                  poly(2, false, {{0, -1.1}, {0.18, -0.2}, {0, 0.4}, {-0.18, -0.2}}),
                  poly(3, true, {{-1, 0.55}, {-0.7, 0.64}, {-0.85, 0.5}})},
                 {{0, -0.55, 0.11, 4, false}}};
  d["lancaster"] = {{poly(0, true, {{-0.3, -0.2}, {-1.35, 0.2}, {-1.3, 0.5}, {-0.3, 0.4}}),
                     poly(1, false, {{0, -1.5}, {0.42, -0.9}, {0.45, 0.8}, {0, 1.15}, {-0.45, 0.8}, {-0.42, -0.9}}),
                     poly(2, false, {{0, -1}, {0.26, -0.5}, {0.28, 0.6}, {0, 0.85}, {-0.28, 0.6}, {-0.26, -0.5}}),
                     poly(3, true, {{-1.35, 0.2}, {-1.3, 0.5}, {-1.15, 0.34}})},
                    {{0, -0.55, 0.15, 4, false}, {0.32, 0.95, 0.09, 3, true}}};
  d["shark"] = {{poly(1, false,
                      {{0, -1.1}, {0.7, -0.5}, {0.75, 0.2}, {0.35, 0.55}, {0, 0.5}, {-0.35, 0.55}, {-0.75, 0.2},
                       {-0.7, -0.5}}),
                 poly(2, false, {{0, -0.7}, {0.42, -0.3}, {0.44, 0.2}, {0, 0.4}, {-0.44, 0.2}, {-0.42, -0.3}}),
                 poly(3, false, {{-0.08, 0.45}, {0.08, 0.45}, {0.03, 1.3}, {-0.03, 1.3}})},
                {{0, -0.45, 0.16, 4, false}}};
  return d;
}

// Engine points by hull name, in the designs' coordinates; two points make a twin engine. The keys
// must match those in makeDesigns, since a name missing here gets the single fallback point of
// enginesFor.
std::map<std::string, std::vector<dpt>> makeEngines() {
  return {
      {"warbird", {{-0.2, 0.9}, {0.2, 0.9}}},   {"javelin", {{0, 0.22}}},
      {"spider", {{0, 0.82}}},                  {"leviathan", {{-0.32, 0.9}, {0.32, 0.9}}},
      {"terrier", {{0, 0.82}}},                 {"weasel", {{0, 0.82}}},
      {"lancaster", {{-0.26, 1.05}, {0.26, 1.05}}}, {"shark", {{0, 0.45}}},
  };
}

}  // namespace

// Built on the first call and never deleted, so the references handed out stay valid even while
// static objects are destroyed at exit.
const std::map<std::string, shipDesign>& hullDesigns() {
  static const auto* d = new std::map<std::string, shipDesign>(makeDesigns());
  return *d;
}

const std::map<std::string, std::vector<dpt>>& hullEngines() {
  static const auto* e = new std::map<std::string, std::vector<dpt>>(makeEngines());
  return *e;
}

// The position in the array is the colour index used by the designs, so reordering it recolours
// every hull. Only slots 3 and 4 depend on the team colour.
std::array<Color, 7> hullPalette(Color t) {
  return {Color{50, 54, 66, 255}, Color{72, 78, 94, 255}, Color{100, 108, 128, 255}, darken(t, 0.75),
          lighten(t, 0.55),       Color{58, 62, 76, 255}, Color{255, 176, 72, 255}};
}

platform::Image buildHullSprite(Color team, int px, const shipDesign& d) {
  platform::Image img = platform::NewImage(px, px);
  const auto pal = hullPalette(team);
  // Half the image is the centre and a quarter is one hull unit. At 64 px, c = 32 and k = 16, so
  // the warbird's nose at (0, -1.6) lands on (32, 6.4).
  const double c = px / 2.0, k = px / 4.0;
  std::vector<platform::PathPoint> pts;
  auto fill = [&](const sPoly& p, double sign) {
    pts.clear();
    for (const dpt& q : p.pts) pts.push_back({static_cast<float>(sign * q.X * k + c), static_cast<float>(q.Y * k + c)});
    // The index is not checked here, so a design may only use 0 to 6.
    platform::FillPoly(img, pts, pal[static_cast<size_t>(p.col)]);
  };
  for (const sPoly& p : d.polys) {
    fill(p, 1);
    if (p.mirror) fill(p, -1);
  }
  // Discs come after all the polygons and so always lie on top of them.
  for (const sDisc& q : d.discs) {
    const Color col = pal[static_cast<size_t>(q.col)];
    const auto r = static_cast<float>(q.r * k);
    platform::FillCircle(img, static_cast<float>(q.x * k + c), static_cast<float>(q.y * k + c), r, col, true);
    if (q.mirror) {
      platform::FillCircle(img, static_cast<float>(c - q.x * k), static_cast<float>(q.y * k + c), r, col, true);
    }
  }
  return img;
}

// Every field that changes the picture has to take part: two keys of which neither is less count
// as the same, and a field left out would return another ship's sprite.
bool spriteKey::operator<(const spriteKey& o) const {
  return std::tie(col.R, col.G, col.B, col.A, hull, px) < std::tie(o.col.R, o.col.G, o.col.B, o.col.A, o.hull, o.px);
}

spriteCache& sprites() {
  static auto* c = new spriteCache();
  return *c;
}

platform::Image spriteFor(Color team, const std::string& hull, int px) {
  // Clamped before the key is made, so all sizes beyond a limit share one entry.
  px = std::clamp(px, kMinSpritePx, kMaxSpritePx);
  spriteCache& cache = sprites();
  spriteKey key{team, hull, px};
  auto it = cache.entries.find(key);
  if (it != cache.entries.end()) return it->second;
  // Widened before multiplying, so the product is computed in 64 bits.
  const int64_t cost = int64_t{px} * px;
  // Tested before the new sprite is added, which keeps the total within the limit. The entries go
  // all at once, and the counter must be reset with them.
  if (cache.pixels + cost > kMaxSpriteCachePixels) {
    cache.entries.clear();
    cache.pixels = 0;
  }
  const auto& designs = hullDesigns();
  auto d = designs.find(hull);
  // An unknown hull is drawn as the warbird but cached under its own name. This second search is
  // not checked, so the "warbird" entry must stay in the table.
  if (d == designs.end()) d = designs.find("warbird");
  platform::Image img = buildHullSprite(team, px, d->second);
  cache.entries.emplace(std::move(key), img);
  cache.pixels += cost;
  return img;
}

// The box around a hull's polygons, mirrored copies included; discs are not counted. The warbird
// gives x from -1.35 to 1.35 and y from -1.6 to 0.92.
designBounds hullDesignBounds(const std::string& hull) {
  const auto& designs = hullDesigns();
  auto d = designs.find(hull);
  if (d == designs.end()) return {};
  // Starts inside out, so the first point sets all four sides. If there is no point, the flag
  // keeps these extremes from being returned.
  designBounds b{1e300, 1e300, -1e300, -1e300};
  bool any = false;
  for (const sPoly& p : d->second.polys) {
    for (const dpt& q : p.pts) {
      for (double x : {q.X, p.mirror ? -q.X : q.X}) {
        b.minX = std::min(b.minX, x);
        b.maxX = std::max(b.maxX, x);
      }
      b.minY = std::min(b.minY, q.Y);
      b.maxY = std::max(b.maxY, q.Y);
      any = true;
    }
  }
  return any ? b : designBounds{};
}

// Outlines the polygons without the discs and returns the rectangle the drawing covers, leaving
// the line width out.
platform::Rect strokeHullWireframe(const platform::Image& dst, const std::string& hull, platform::Rect box,
                                   float width, Color c) {
  const designBounds b = hullDesignBounds(hull);
  const double bw = b.maxX - b.minX, bh = b.maxY - b.minY;
  // Leaves 14 px free on each side and takes the smaller scale to keep the proportions. For the
  // warbird, 2.7 by 2.52 units, a 228 px square box gives 200 / 2.7, about 74, so the width
  // decides.
  const double s = std::min((box.W() - 28) / bw, (box.H() - 28) / bh);
  const double cx = box.MinX + box.W() / 2.0, cy = box.MinY + box.H() / 2.0;
  // The middle of the bounds, not the origin, goes to the middle of the box; the warbird's lies at
  // y = -0.34.
  const double mx = (b.minX + b.maxX) / 2, my = (b.minY + b.maxY) / 2;
  const auto& designs = hullDesigns();
  auto d = designs.find(hull);
  if (d != designs.end()) {
    auto outline = [&](const sPoly& p, double sign) {
      const size_t n = p.pts.size();
      for (size_t i = 0; i < n; i++) {
        const dpt& a = p.pts[i];
        // The modulo joins the last point to the first and closes the outline.
        const dpt& e = p.pts[(i + 1) % n];
        platform::StrokeLine(dst, static_cast<float>((sign * a.X - mx) * s + cx), static_cast<float>((a.Y - my) * s + cy),
                             static_cast<float>((sign * e.X - mx) * s + cx), static_cast<float>((e.Y - my) * s + cy),
                             width, c, true);
      }
    };
    for (const sPoly& p : d->second.polys) {
      outline(p, 1);
      if (p.mirror) outline(p, -1);
    }
  }
  auto t = [](double v) { return base::SaturateCast<int>(v); };
  const int x0 = t(cx - bw * s / 2), x1 = t(cx + bw * s / 2);
  const int y0 = t(cy - bh * s / 2), y1 = t(cy + bh * s / 2);
  // A box under 28 px wide or high makes the scale negative and swaps the corners; min and max put
  // them back in order.
  return platform::Rect{std::min(x0, x1), std::min(y0, y1), std::max(x0, x1), std::max(y0, y1)};
}

const std::vector<dpt>& enginesFor(const std::string& hull) {
  static const auto* fallback = new std::vector<dpt>{{0, 0.85}};
  const auto& e = hullEngines();
  auto it = e.find(hull);
  return it == e.end() ? *fallback : it->second;
}

// Turns a hull point into a world position. At angle 0 forward is (0, -1), and y is negated
// because hull y points to the tail. With radius 16 the warbird's nose at y = -1.6 lies 25.6 above
// the ship's position.
sim::Vec2 shipLocalToWorld(const snapshot::Ship& s, double x, double y) {
  const double R = s.Stats.Radius, a = s.Angle;
  const double rx = std::cos(a), ry = std::sin(a);    // right
  const double fx = std::sin(a), fy = -std::cos(a);   // forward
  return {s.Pos.X + rx * (x * R) + fx * (-y * R), s.Pos.Y + ry * (x * R) + fy * (-y * R)};
}

// Moves a point d along the same forward direction; a negative d goes backwards.
sim::Vec2 offset(double x, double y, double angle, double d) {
  return {x + std::sin(angle) * d, y - std::cos(angle) * d};
}

// Four pixels per unit of radius: radius 16 gives 64 px, where one hull unit is 64 / 4 = 16 px,
// the radius again. Sprite and shipLocalToWorld points therefore line up, as long as spriteFor
// does not clamp the size.
int hullSpritePx(double radius) { return base::SaturateRound<int>(radius / 16 * 64); }

}  // namespace render
