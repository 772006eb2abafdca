#include "maps/compile.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <map>
#include <tuple>

#include "base/format.h"
#include "base/numconv.h"
#include "maps/coverage.h"
#include "maps/limits.h"

namespace maps {

namespace {

// What a placement does, decided once per code: the same rules drive the bounds pass and the
// filling pass, so the two always agree.
struct codeAction {
  int span = 1;
  bool drawable = false;
  TileRole marker = RoleNone;  // RoleWormhole or RoleSpawn
  bool gameplay = false;
  int markerOffset = 0;  // a wormhole marks its centre tile
};

// Anchors may sit anywhere in the 64-bit range, so the tiles they cover are counted wider: an
// object at the very end of the range, or two anchors at opposite ends, cannot wrap around.
using wide = __int128;

struct bounds {
  wide minX = 0, minY = 0, maxX = 0, maxY = 0;
  bool any = false;

  // The square of span tiles (or the one tile at offset) of an anchor.
  void add(int64_t ax, int64_t ay, int offset, int span) {
    const wide x0 = wide{ax} + offset, y0 = wide{ay} + offset;
    const wide x1 = x0 + span - 1, y1 = y0 + span - 1;
    if (!any) {
      minX = x0, minY = y0, maxX = x1, maxY = y1;
      any = true;
      return;
    }
    minX = std::min(minX, x0);
    minY = std::min(minY, y0);
    maxX = std::max(maxX, x1);
    maxY = std::max(maxY, y1);
  }
};

int64_t saturate(wide v) {
  if (v > std::numeric_limits<int64_t>::max()) return std::numeric_limits<int64_t>::max();
  if (v < std::numeric_limits<int64_t>::min()) return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(v);
}

std::vector<codeAction> codeActions(const ExtTable* ext, int maxDrawable) {
  std::vector<codeAction> acts(65536);
  for (int c = 1; c < 65536; c++) {
    codeAction& a = acts[static_cast<size_t>(c)];
    const auto code = static_cast<TileType>(c);
    a.span = multiTileSpan(code);
    a.drawable = c <= maxDrawable;
    auto def = DefByCode(code);
    if (def && (def->Role == RoleWormhole || def->Role == RoleSpawn)) {
      a.marker = def->Role;
      if (def->Role == RoleWormhole) a.markerOffset = def->Size / 2;
      continue;
    }
    a.gameplay = isGameplayKind(kindOf(code, ext));
  }
  return acts;
}

constexpr double kMaxOutlineSpan = 65536;

bool validTileSize(double ts) { return std::isfinite(ts) && ts > 0 && ts <= kMaxTileSize; }

int64_t navCells(double w, double h) {
  return (static_cast<int64_t>(w / 40) + 1) * (static_cast<int64_t>(h / 40) + 1);
}

// The anchor lies inside the grid, so its offset from the origin is small; the tiles are
// counted from there.
void fill(std::vector<TileType>& grid, const Map& m, int64_t ax, int64_t ay, int span, TileType c) {
  const auto c0 = static_cast<size_t>(ax - m.OriginX), r0 = static_cast<size_t>(ay - m.OriginY);
  for (size_t i = 0; i < static_cast<size_t>(span); i++) {
    const size_t row = (r0 + i) * static_cast<size_t>(m.Cols);
    for (size_t j = 0; j < static_cast<size_t>(span); j++) grid[row + c0 + j] = c;
  }
}

}  // namespace

FlagGrid FlagGrid::New(int cols, int rows) {
  FlagGrid g;
  g.Cols = cols;
  g.Rows = rows;
  g.Set.assign(static_cast<size_t>(cols) * static_cast<size_t>(rows), 0);
  return g;
}

base::Result<Map> CompileWithPalette(std::string name, const std::vector<Placement>& placements,
                                     const Palette* palette, double tileSizeIn) {
  Map m;
  m.Name = std::move(name);
  m.TileSize = tileSizeIn;
  const double ts = m.tileSize();
  if (!validTileSize(ts)) {
    return base::Error(base::Sprintf("tile size %v is out of range (above 0, at most %v)", ts, kMaxTileSize));
  }
  int maxDrawable = kClassicMaxCode;
  if (palette != nullptr) {
    if (palette->MaxCode > kClassicMaxCode) maxDrawable = palette->MaxCode;
    m.ext = palette->Ext;
  }
  const std::vector<codeAction> acts = codeActions(m.ext ? &*m.ext : nullptr, maxDrawable);

  // First the extent, so that nothing is allocated for a map no arena could hold.
  bounds b;
  for (const Placement& p : placements) {
    if (p.Code == 0) continue;
    const codeAction& a = acts[p.Code];
    const int64_t ax = p.Anchor.X, ay = p.Anchor.Y;
    if (a.drawable) b.add(ax, ay, 0, a.span);
    if (a.marker != RoleNone) {
      b.add(ax, ay, a.markerOffset, 1);
    } else if (a.gameplay) {
      b.add(ax, ay, 0, a.span);
    }
  }
  if (b.any) {
    const wide cols = b.maxX - b.minX + 3, rows = b.maxY - b.minY + 3;
    if (cols > kMaxGridTiles || rows > kMaxGridTiles || cols * rows > kMaxGridTiles) {
      return base::Error(base::Sprintf("map of %d x %d tiles is too large (at most %d tiles)", saturate(cols),
                                       saturate(rows), kMaxGridTiles));
    }
    // Every tile an object covers, and the origin of the one-tile margin, need a coordinate.
    constexpr wide lo = std::numeric_limits<int64_t>::min(), hi = std::numeric_limits<int64_t>::max();
    if (b.minX - 1 < lo || b.minY - 1 < lo || b.maxX > hi || b.maxY > hi) {
      return base::Error("map tiles reach past the 64-bit tile coordinates");
    }
    m.OriginX = static_cast<int64_t>(b.minX - 1);
    m.OriginY = static_cast<int64_t>(b.minY - 1);
    m.Cols = static_cast<int>(cols);
    m.Rows = static_cast<int>(rows);
  }
  m.WidthPx = ts * m.Cols;
  m.HeightPx = ts * m.Rows;
  if (navCells(m.WidthPx, m.HeightPx) > kMaxNavCells) {
    return base::Error(base::Sprintf("map of %v x %v pixels is too large (at most %d cells of 40 px)",
                                     m.WidthPx, m.HeightPx, kMaxNavCells));
  }

  const size_t cells = static_cast<size_t>(m.Cols) * static_cast<size_t>(m.Rows);
  m.Tiles.assign(cells, 0);
  m.renderTiles.assign(cells, 0);
  bool anyRender = false;
  for (const Placement& p : placements) {
    if (p.Code == 0) continue;
    const codeAction& a = acts[p.Code];
    const int64_t ax = p.Anchor.X, ay = p.Anchor.Y;
    if (a.drawable) {
      fill(m.renderTiles, m, ax, ay, a.span, p.Code);
      anyRender = true;
    }
    if (a.marker == RoleWormhole) {
      m.wormPos.push_back({p.Anchor.X + a.markerOffset, p.Anchor.Y + a.markerOffset});
    } else if (a.marker == RoleSpawn) {
      m.spawnTiles.push_back(p.Anchor);
    } else if (a.gameplay) {
      fill(m.Tiles, m, ax, ay, a.span, p.Code);
    }
  }
  if (!anyRender) m.renderTiles.clear();

  if (base::Status st = finalize(m); !st.ok()) return st.error();
  if (palette != nullptr) m.Tileset = EncodePNG(*palette);
  return m;
}

base::Status finalize(Map& m) {
  meshSolids(m);
  collectAsteroids(m);
  // Walls and asteroids are the obstacles a client indexes; a map they swamp is refused here,
  // before the rest of the map and any world are built from it.
  if (base::Status st = CheckCoverage("obstacles", {m.Obstacles, m.Asteroids}, m.WidthPx, m.HeightPx); !st.ok()) {
    return st;
  }
  m.SafeZones = deriveKindZones(m, KindSafe, 4);
  if (base::Status st = CheckCoverage("safe zones", {m.SafeZones}, m.WidthPx, m.HeightPx); !st.ok()) return st;
  m.HillZones = deriveKindZones(m, KindHill, 1);
  packRenderGrid(m);
  pairWormholes(m);
  m.Spawns.clear();
  if (!m.spawnTiles.empty()) {
    for (const TilePos& p : m.spawnTiles) m.Spawns.push_back(m.tileCenter(p));
  } else {
    deriveSpawns(m);
  }
  return base::Ok();
}

std::vector<sim::Rect> greedyMesh(const FlagGrid& grid, double ts) {
  std::vector<sim::Rect> out;
  const int cols = grid.Cols, rows = grid.Rows;
  std::vector<uint8_t> covered(grid.Set.size(), 0);
  auto free = [&](int c, int r) {
    const size_t i = static_cast<size_t>(r) * cols + c;
    return grid.Set[i] != 0 && covered[i] == 0;
  };
  for (int i = 0; i < rows; i++) {
    for (int k = 0; k < cols; k++) {
      if (!free(k, i)) continue;
      int w = 1;
      while (k + w < cols && free(k + w, i)) w++;
      int h = 1;
      while (i + h < rows) {
        bool whole = true;
        for (int c = k; c < k + w && whole; c++) whole = free(c, i + h);
        if (!whole) break;
        h++;
      }
      for (int r = i; r < i + h; r++) {
        std::fill_n(covered.begin() + static_cast<ptrdiff_t>(static_cast<size_t>(r) * cols + k), w, 1);
      }
      out.push_back({k * ts, i * ts, w * ts, h * ts});
    }
  }
  return out;
}

std::vector<sim::Rect> MeshPositions(const std::vector<TilePos>& positions, double ts) {
  if (positions.empty()) return {};
  // Positions of one map: their spread fits its grid, so the differences below cannot wrap.
  int64_t minX = positions[0].X, maxX = minX, minY = positions[0].Y, maxY = minY;
  for (const TilePos& p : positions) {
    minX = std::min(minX, p.X);
    maxX = std::max(maxX, p.X);
    minY = std::min(minY, p.Y);
    maxY = std::max(maxY, p.Y);
  }
  FlagGrid g = FlagGrid::New(static_cast<int>(maxX - minX + 1), static_cast<int>(maxY - minY + 1));
  for (const TilePos& p : positions) g.set(static_cast<int>(p.X - minX), static_cast<int>(p.Y - minY));
  std::vector<sim::Rect> rects = greedyMesh(g, ts);
  for (sim::Rect& r : rects) {
    r.X += static_cast<double>(minX) * ts;
    r.Y += static_cast<double>(minY) * ts;
  }
  return rects;
}

void meshSolids(Map& m) {
  FlagGrid g = FlagGrid::New(m.Cols, m.Rows);
  for (size_t i = 0; i < m.Tiles.size(); i++) {
    if (m.Tiles[i] != 0 && m.kindOf(m.Tiles[i]) == KindSolid) g.Set[i] = 1;
  }
  m.Obstacles = greedyMesh(g, m.tileSize());
}

void collectAsteroids(Map& m) {
  // Row-major, so that the obstacle list (and with it every collision) is the same each load.
  const double ts = m.tileSize();
  m.Asteroids.clear();
  for (int r = 0; r < m.Rows && !m.Tiles.empty(); r++) {
    for (int c = 0; c < m.Cols; c++) {
      const TileType t = m.Tiles[static_cast<size_t>(r) * m.Cols + c];
      if (t != 0 && m.kindOf(t) == KindAsteroid) m.Asteroids.push_back({c * ts, r * ts, ts, ts});
    }
  }
}

std::vector<sim::Rect> deriveKindZones(const Map& m, Kind kind, int minArea) {
  struct region {
    std::vector<TilePos> tiles;  // crop-relative
    int64_t area = 0;
    int minX = 0, minY = 0;
  };
  const int cols = m.Cols, rows = m.Rows;
  if (m.Tiles.empty()) return {};
  std::vector<uint8_t> match(m.Tiles.size(), 0);
  for (size_t i = 0; i < m.Tiles.size(); i++) {
    match[i] = m.Tiles[i] != 0 && m.kindOf(m.Tiles[i]) == kind;
  }
  // Regions are found in the row-major order of their first tile; the stable sort keeps that
  // order among regions equal in area and corner, so ties have a fixed order too.
  std::vector<region> regions;
  std::vector<int> stack;
  for (int start = 0; start < cols * rows; start++) {
    if (!match[static_cast<size_t>(start)]) continue;
    region reg;
    int x0 = cols, y0 = rows, x1 = -1, y1 = -1;
    match[static_cast<size_t>(start)] = 0;
    stack.assign(1, start);
    while (!stack.empty()) {
      const int i = stack.back();
      stack.pop_back();
      const int c = i % cols, r = i / cols;
      reg.tiles.push_back({c, r});
      x0 = std::min(x0, c);
      x1 = std::max(x1, c);
      y0 = std::min(y0, r);
      y1 = std::max(y1, r);
      const std::array<std::pair<int, int>, 4> nb = {{{c - 1, r}, {c + 1, r}, {c, r - 1}, {c, r + 1}}};
      for (auto [nc, nr] : nb) {
        if (nc < 0 || nr < 0 || nc >= cols || nr >= rows) continue;
        const size_t j = static_cast<size_t>(nr) * cols + nc;
        if (!match[j]) continue;
        match[j] = 0;
        stack.push_back(static_cast<int>(j));
      }
    }
    reg.area = static_cast<int64_t>(x1 - x0 + 1) * (y1 - y0 + 1);
    reg.minX = x0;
    reg.minY = y0;
    if (reg.area >= minArea) regions.push_back(std::move(reg));
  }
  std::stable_sort(regions.begin(), regions.end(), [](const region& a, const region& b) {
    if (a.area != b.area) return a.area > b.area;
    if (a.minX != b.minX) return a.minX < b.minX;
    return a.minY < b.minY;
  });
  std::vector<sim::Rect> out;
  for (const region& reg : regions) {
    std::vector<sim::Rect> rects = MeshPositions(reg.tiles, m.tileSize());
    out.insert(out.end(), rects.begin(), rects.end());
  }
  return out;
}

// The render grid takes over the drawable tiles; they are not needed apart from it.
void packRenderGrid(Map& m) { m.RenderGrid = std::move(m.renderTiles); }

void pairWormholes(Map& m) {
  m.Wormholes.clear();
  const double ts = m.tileSize();
  for (size_t j = 0; j < m.wormPos.size(); j++) {
    Wormhole w;
    w.Pos = m.tileCenter(m.wormPos[j]);
    w.Radius = 0.9 * ts;
    const size_t partner = j ^ 1;
    if (partner < m.wormPos.size()) w.Dest = m.tileCenter(m.wormPos[partner]);
    m.Wormholes.push_back(w);
  }
}

void deriveSpawns(Map& m) {
  if (m.SafeZones.empty()) {
    m.Spawns.push_back({m.WidthPx / 2, m.HeightPx / 2});
    return;
  }
  for (const sim::Rect& z : m.SafeZones) {
    const double cx = z.X + z.W / 2, cy = z.Y + z.H / 2;
    m.Spawns.push_back({cx, cy});
    m.Spawns.push_back({cx - 0.28 * z.W, cy});
    m.Spawns.push_back({cx + 0.28 * z.W, cy});
    m.Spawns.push_back({cx, cy - 0.28 * z.H});
    m.Spawns.push_back({cx, cy + 0.28 * z.H});
  }
}

std::vector<Segment> OutlineSegments(const std::vector<sim::Rect>& rects, double ts) {
  if (!(ts > 0) || rects.empty()) return {};
  std::map<std::tuple<bool, int64_t, int64_t>, int> count;
  for (const sim::Rect& r : rects) {
    // Zones come from the network too: a rectangle wider or taller than any map is skipped
    // rather than walked edge by edge.
    if (!(r.W >= 0 && r.H >= 0 && r.W / ts <= kMaxOutlineSpan && r.H / ts <= kMaxOutlineSpan)) continue;
    const auto x0 = base::SaturateRound<int64_t>(r.X / ts), y0 = base::SaturateRound<int64_t>(r.Y / ts);
    const auto x1 = base::SaturateRound<int64_t>((r.X + r.W) / ts);
    const auto y1 = base::SaturateRound<int64_t>((r.Y + r.H) / ts);
    for (int64_t j = x0; j < x1; j++) {
      count[{true, j, y0}]++;
      count[{true, j, y1}]++;
    }
    for (int64_t i = y0; i < y1; i++) {
      count[{false, x0, i}]++;
      count[{false, x1, i}]++;
    }
  }
  std::vector<Segment> out;
  for (const auto& [key, n] : count) {
    if (n % 2 == 0) continue;
    const auto [horiz, ex, ey] = key;
    const double x = ex * ts, y = ey * ts;
    if (horiz) {
      out.push_back({x, y, x + ts, y});
    } else {
      out.push_back({x, y, x, y + ts});
    }
  }
  return out;
}

}  // namespace maps
